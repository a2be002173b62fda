// `lumbra` as a user starts it, under Xvfb: on a dvrgen archive in the
// 4-box layout with --screenshot, every box of the saved window holds a
// picture, not one colour. A path that cannot be opened ends the program
// non-zero with the reason on stderr. --snapshot saves the channel's picture
// at the time asked for, or ends non-zero naming the file and the reason.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "player/model/video_panel.h"
#include "player/support/recordings.h"
#include "tools/dvrgen/zuz/zuz_recording.h"

namespace {

namespace fs = std::filesystem;

std::string lumbra() { return std::string(LUMBRA_TEST_BUILD_DIR) + "/player/app/lumbra"; }

bool have_xvfb() { return std::system("command -v xvfb-run >/dev/null 2>&1") == 0; }

// A folder of this process's own: ctest runs the tests of this program in
// processes of their own, two at a time.
fs::path scratch()
{
    const fs::path dir = fs::path(::testing::TempDir()) / ("lumbra_screenshot_" + std::to_string(getpid()));
    fs::create_directories(dir);
    return dir;
}

// Runs a shell command; its exit status and what it wrote to stderr.
int run(const std::string& command, std::string* err)
{
    const std::string err_file = (scratch() / "stderr.txt").string();
    const int status = std::system((command + " 2>" + err_file).c_str());
    if (err) {
        err->clear();
        if (std::FILE* f = std::fopen(err_file.c_str(), "r")) {
            char buf[512];
            while (std::fgets(buf, sizeof buf, f))
                *err += buf;
            std::fclose(f);
        }
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The number of distinct colours inside a box, its border left out.
int colours_in(const QImage& image, const player::model::BoxRect& r, int border)
{
    QList<QRgb> seen;
    for (int y = r.top + border; y < r.top + r.height - border; y += 3)
        for (int x = r.left + border; x < r.left + r.width - border; x += 3) {
            const QRgb c = image.pixel(x, y);
            if (!seen.contains(c) && seen.size() < 64)
                seen.push_back(c);
        }
    return static_cast<int>(seen.size());
}

TEST(LumbraScreenshot, EveryBoxOfTheFourBoxLayoutHoldsAPicture)
{
    if (!have_xvfb())
        GTEST_SKIP() << "xvfb-run is not installed";
    const fs::path dir = scratch();
    const std::string archive = (dir / "four.avr").string();
    player_test::ZuzArchivePlan plan;
    plan.channels = 4;
    plan.audio = false;
    ASSERT_TRUE(player_test::write_zuz_archive(archive, plan));
    const std::string png = (dir / "four.png").string();
    fs::remove(png);
    // 45 s in, every channel of the standard recording is recording (one
    // starts 10 s late, one pauses from 20 s to 40 s).
    const std::string at = std::to_string(dvrgen::kStandardStart + 45);
    std::string err;
    const int rc = run("LUMBRA_REGISTRY=" + (dir / "reg.ini").string() + " xvfb-run -a " + lumbra() + " " + archive +
                           " --layout 4 --at " + at + " --screenshot " + png + " --after 1.5",
                       &err);
    ASSERT_EQ(rc, 0) << err;
    QImage image(QString::fromStdString(png));
    ASSERT_FALSE(image.isNull());
    ASSERT_EQ(image.size(), QSize(1024, 768));
    for (int box = 0; box < 4; ++box) {
        const auto r = player::model::box_rect(1, box);
        EXPECT_GT(colours_in(image, r, 3), 8) << "box " << box;
    }
    fs::remove_all(dir);
}

TEST(LumbraScreenshot, FailedOpenExitsNonZeroWithTheReason)
{
    const fs::path dir = scratch();
    std::string err;
    const int rc = run("QT_QPA_PLATFORM=offscreen LUMBRA_REGISTRY=" + (dir / "reg.ini").string() + " " + lumbra() +
                           " " + (dir / "missing.avr").string() + " --screenshot " + (dir / "x.png").string(),
                       &err);
    EXPECT_NE(rc, 0);
    EXPECT_NE(err.find("lumbra: Cannot open"), std::string::npos) << err;
    EXPECT_FALSE(fs::exists(dir / "x.png"));
    fs::remove_all(dir);
}

TEST(LumbraScreenshot, SnapshotFromTheCommandLineIsSavedOrSaysWhy)
{
    const fs::path dir = scratch();
    const std::string archive = (dir / "shot.avr").string();
    player_test::ZuzArchivePlan plan;
    plan.channels = 4;
    plan.audio = false;
    ASSERT_TRUE(player_test::write_zuz_archive(archive, plan));
    const std::string start = "QT_QPA_PLATFORM=offscreen LUMBRA_REGISTRY=" + (dir / "reg.ini").string() + " " +
                              lumbra() + " " + archive + " --search " + std::to_string(dvrgen::kStandardStart) + "," +
                              std::to_string(dvrgen::kStandardStart + 60) + ",all,15 --snapshot 2," +
                              std::to_string(dvrgen::kStandardStart + 30) + ",";
    const std::string jpeg = (dir / "ch2.jpg").string();
    std::string err;
    int rc = run(start + jpeg + " --screenshot " + (dir / "a.png").string() + " --after 0.5 >/dev/null", &err);
    ASSERT_EQ(rc, 0) << err;
    QImage shot(QString::fromStdString(jpeg));
    ASSERT_FALSE(shot.isNull());
    EXPECT_EQ(shot.width(), 352);
    EXPECT_TRUE(fs::exists(dir / "a.png"));

    const std::string nowhere = (dir / "missing" / "ch2.bmp").string();
    rc = run(start + nowhere + " --screenshot " + (dir / "b.png").string() + " >/dev/null", &err);
    EXPECT_EQ(rc, 1);
    EXPECT_NE(err.find(nowhere), std::string::npos) << err;
    EXPECT_NE(err.find("No such file or directory"), std::string::npos) << err;
    EXPECT_FALSE(fs::exists(dir / "b.png"));
    fs::remove_all(dir);
}

}  // namespace
