/*
 * Checks save_snapshot, which takes a picture as BMP bytes and draws the given text on it in
 * green. It writes JPEG for a .jpg name and BMP for any other name, .png included. A failed write
 * returns false with an error naming the path and the system's reason, and leaves no .part file.
 */
#include "player/snapshot/snapshot_writer.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>

#include "support/scratch.h"
#include "support/small_disk.h"

namespace {

// A BMP file of a grey picture, as the decoder's picture interface gives it.
std::vector<uint8_t> grey_bmp(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(80, 80, 80));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// Counts pixels that read clearly green, so the grey 80, 80, 80 background never counts. The loops
// use <= because QRect's right() and bottom() are inclusive.
int green_pixels(const QImage& image, QRect area)
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            n += c.green() > 180 && c.red() < 120 && c.blue() < 120;
        }
    return n;
}

}  // namespace

TEST(SnapshotWriter, WritesTheTextInGreenAsJpegOrBmpByName)
{
    // This is set before the QGuiApplication is built, so no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int argc = 1;
    char name[] = "snapshot_writer_test";
    char* argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);
    test_support::ScratchDir dir;
    const auto bmp = grey_bmp(352, 288);
    // The green check below looks for the text in a region that starts at (15, 14).
    const player::SnapshotText text{"2010-05-01 12-30-00 CH 3", 15, 14};
    std::string error;

    for (const char* file : {"shot.jpg", "shot.bmp", "shot.png"}) {
        SCOPED_TRACE(file);
        const std::string path = dir.file(file);
        ASSERT_TRUE(player::save_snapshot(bmp, text, path, &error)) << error;
        QFile f(QString::fromStdString(path));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray head = f.read(2);
        // The first two bytes tell the format: FF D8 starts a JPEG and BM starts a BMP.
        EXPECT_EQ(head, std::string(file) == "shot.jpg" ? QByteArray("\xFF\xD8", 2) : QByteArray("BM"));
        QImage back(QString::fromStdString(path));
        ASSERT_EQ(back.size(), QSize(352, 288));
        // Text at the top left, nothing green elsewhere.
        EXPECT_GT(green_pixels(back, QRect(15, 14, 200, 20)), 40);
        EXPECT_EQ(green_pixels(back, QRect(0, 100, 352, 188)), 0);
    }
    // Three bytes are not a readable picture.
    EXPECT_FALSE(player::save_snapshot({1, 2, 3}, text, dir.file("bad.bmp"), &error));

    // A file that cannot be written names itself and the system's reason,
    // and leaves nothing behind.
    std::filesystem::create_directory(dir.file("folder.jpg"));
    test_support::SmallDisk disk(dir.file("disk"), 64);
    struct Case {
        std::string path;
        const char* reason;
    };
    std::vector<Case> cases = {{dir.file("no/such/folder/x.bmp"), "No such file or directory"},
                               {dir.file("folder.jpg"), "Is a directory"}};
    // When no small disk is mounted, the full-disk rows are skipped.
    if (disk.mounted()) {
        disk.leave_free(0);
        cases.push_back({disk.file("full.jpg"), "No space left on device"});
        cases.push_back({disk.file("full.bmp"), "No space left on device"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        error.clear();
        EXPECT_FALSE(player::save_snapshot(bmp, text, c.path, &error));
        EXPECT_EQ(error, "cannot write " + c.path + ": " + c.reason);
        EXPECT_FALSE(std::filesystem::exists(c.path + ".part"));
    }
    // No file, finished or partial, remains on the small disk.
    EXPECT_TRUE(disk.names().empty());
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("folder.jpg")));
}
