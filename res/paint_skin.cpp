// Draws the skin's images (res/GUI1024.ini names them) into OUT_DIR/img:
// the window's background and every button in its normal, hover and (the
// slider buttons) disabled state. Our own artwork, painted at build time so
// that the repository holds no binary images.
//   paint_skin OUT_DIR
#include <QColor>
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <cstdio>
#include <functional>

namespace {

// The window's flat colour: buttons are JPEG (no transparency), so their
// corners carry it too and blend with the background.
const QColor kBase(0x1c, 0x20, 0x26);
// Button face colour at the bottom of its gradient; its lighter tint is the top.
const QColor kFace(0x2b, 0x31, 0x38);
// Face colour for the hover look.
const QColor kFaceHover(0x2f, 0x4f, 0x6e);
// One-pixel button outline in the normal and disabled looks.
const QColor kEdge(0x3d, 0x44, 0x4d);
// Outline in the hover look.
const QColor kEdgeHover(0x58, 0xa6, 0xff);
// Icon ink, normal look.
const QColor kIcon(0xc9, 0xd1, 0xd9);
// Icon ink, hover look.
const QColor kIconHover(0xff, 0xff, 0xff);
// Icon ink, disabled look.
const QColor kIconDisabled(0x55, 0x5c, 0x66);

// Selects the outline, face gradient and icon ink of a button.
enum class Look { kNormal, kHover, kDisabled };

using Icon = std::function<void(QPainter&, const QRectF& box, const QColor& ink)>;

// Set once in main before any painting; g_failures counts failed saves so each image is still
// attempted and main's exit code reports any failure.
QString g_out;
int g_failures = 0;

// Every image is written as JPEG at quality 95 under OUT_DIR/img, whatever the name.
void save(const QImage& image, const QString& name)
{
    const QString path = g_out + "/img/" + name;
    // A failed write is reported and counted, not fatal.
    if (!image.save(path, "JPG", 95)) {
        std::fprintf(stderr, "paint_skin: cannot write %s\n", qPrintable(path));
        ++g_failures;
    }
}

QImage button(int w, int h, Look look, const Icon& icon)
{
    // Filled with the window colour first, so the corners outside the rounded face match the
    // background.
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(kBase);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Inset by half a pixel so the 1-pixel antialiased outline covers whole pixels: a 46 x 30
    // button gets a face from 0.5 to 45.5 across and 0.5 to 29.5 down.
    const QRectF face(0.5, 0.5, w - 1.0, h - 1.0);
    // Radius 5 when the smaller side exceeds 20 pixels, 2 for the 15 x 13 slider buttons.
    const qreal radius = std::min(w, h) > 20 ? 5.0 : 2.0;
    p.setPen(QPen(look == Look::kHover ? kEdgeHover : kEdge, 1.0));
    QLinearGradient fill(0, 0, 0, h);
    const QColor top = look == Look::kHover ? kFaceHover.lighter(115) : kFace.lighter(112);
    fill.setColorAt(0, top);
    fill.setColorAt(1, look == Look::kHover ? kFaceHover : kFace);
    p.setBrush(fill);
    p.drawRoundedRect(face, radius, radius);
    const QColor ink = look == Look::kHover ? kIconHover : look == Look::kDisabled ? kIconDisabled : kIcon;
    // Icons are drawn as filled shapes in ink; an icon that strokes or writes text sets its own
    // pen and puts NoPen back.
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    // The icon gets the face rectangle, so centring is relative to the inset face.
    icon(p, face, ink);
    return image;
}

// Two looks (normal and hover); with_disabled adds the greyed one.
void buttons(const QString& name, int w, int h, const Icon& icon, bool with_disabled = false)
{
    // Names take suffixes: "play" gives play.jpg and playh.jpg, and with_disabled adds playd.jpg.
    save(button(w, h, Look::kNormal, icon), name + ".jpg");
    save(button(w, h, Look::kHover, icon), name + "h.jpg");
    if (with_disabled)
        save(button(w, h, Look::kDisabled, icon), name + "d.jpg");
}

// A triangle pointing right (dir > 0) or left inside r.
void triangle(QPainter& p, const QRectF& r, int dir)
{
    QPolygonF t;
    // Right-pointing: the left edge is the base and the tip sits mid-height on the right edge; the
    // left-pointing one mirrors it.
    if (dir > 0)
        t << r.topLeft() << QPointF(r.right(), r.center().y()) << r.bottomLeft();
    else
        t << r.topRight() << QPointF(r.left(), r.center().y()) << r.bottomRight();
    p.drawPolygon(t);
}

QRectF centred(const QRectF& box, qreal w, qreal h)
{
    // Face 0.5..45.5 has centre x 23, so width 11 gives a left edge of 17.5.
    return QRectF(box.center().x() - w / 2, box.center().y() - h / 2, w, h);
}

void bar(QPainter& p, qreal x, qreal y, qreal w, qreal h) { p.drawRect(QRectF(x, y, w, h)); }

void text(QPainter& p, const QRectF& box, const QColor& ink, const QString& s, int px, bool bold = true)
{
    // The pen is set for the text and cleared afterward, so later shapes stay outline-free.
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(px);
    f.setBold(bold);
    p.setFont(f);
    p.setPen(ink);
    p.drawText(box, Qt::AlignCenter, s);
    p.setPen(Qt::NoPen);
}

void grid(QPainter& p, const QRectF& box, int n)
{
    // Cells fill a 24 x 18.72 area; gaps shrink as the grid gets denser (3, 2.5, 2 pixels).
    const qreal size = 24, gap = n == 1 ? 0 : n == 2 ? 3 : n == 3 ? 2.5 : 2;
    const QRectF area = centred(box, size, size * 0.78);
    // For n = 2: cells are (24 - 3) / 2 = 10.5 wide and (18.72 - 3) / 2 = 7.86 high.
    const qreal cw = (area.width() - gap * (n - 1)) / n, ch = (area.height() - gap * (n - 1)) / n;
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c)
            p.drawRect(QRectF(area.left() + c * (cw + gap), area.top() + r * (ch + gap), cw, ch));
}

void paint_background()
{
    // A 1024 x 768 window image, flat base colour under all drawing.
    QImage image(1024, 768, QImage::Format_RGB32);
    image.fill(kBase);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Outer edge of the rounded window.
    p.setPen(QPen(QColor(0x44, 0x4c, 0x56), 1));
    p.setBrush(Qt::NoBrush);
    // Half-pixel offsets put the 1-pixel outline on the outermost pixels.
    p.drawRoundedRect(QRectF(0.5, 0.5, 1023, 767), 7.5, 7.5);
    // The video panel's frame.
    p.setPen(QPen(QColor(0x30, 0x36, 0x3d), 1));
    p.setBrush(Qt::black);
    // The black frame runs from 13.5 to 813.5 across and 28.5 to 628.5 down, around the 798 x 598
    // single box at (15, 30) that the video panel places.
    p.drawRect(QRectF(13.5, 28.5, 800, 600));
    // Title.
    QFont title(QStringLiteral("DejaVu Sans"));
    title.setPixelSize(14);
    title.setBold(true);
    p.setFont(title);
    p.setPen(QColor(0xe6, 0xed, 0xf3));
    p.drawText(QRectF(16, 5, 300, 20), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("DVR SKIVRA"));
    QFont sub(QStringLiteral("DejaVu Sans"));
    sub.setPixelSize(11);
    p.setFont(sub);
    p.setPen(QColor(0x8b, 0x94, 0x9e));
    p.drawText(QRectF(118, 6, 300, 20), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Lumbra recorder player"));
    // Groups of the right-hand column: model and view, information, events,
    // archive range.
    p.setPen(QPen(QColor(0x2d, 0x33, 0x3b), 1));
    p.setBrush(QColor(0x20, 0x25, 0x2c));
    // The four right-hand groups share the 193-pixel width at x 822.5, stacked from y 98.5 down to
    // 700.5.
    p.drawRoundedRect(QRectF(822.5, 98.5, 193, 86), 5, 5);
    p.drawRoundedRect(QRectF(822.5, 186.5, 193, 160), 5, 5);
    p.drawRoundedRect(QRectF(822.5, 348.5, 193, 281), 5, 5);
    p.drawRoundedRect(QRectF(822.5, 638.5, 193, 62), 5, 5);
    // The transport bar below the slider.
    p.drawRoundedRect(QRectF(9.5, 698.5, 804, 42), 5, 5);
    p.setPen(QColor(0x8b, 0x94, 0x9e));
    p.setFont(sub);
    // The label sits just inside the top of the events group that starts at y 348.5.
    p.drawText(QRectF(828, 332, 180, 14), Qt::AlignLeft, QStringLiteral("Events"));
    p.drawText(QRectF(15, 748, 780, 14), Qt::AlignLeft,
               QStringLiteral("Space play/pause   \u2190 \u2192 step   Home/End   + \u2212 speed   1 4 9 6 cameras"));
    save(image, "background.jpg");
}

void paint_buttons()
{
    // n = 1..4 gives view1, view4, view9 and view16, each a grid of n x n cells.
    for (int n : {1, 2, 3, 4})
        buttons(QString("view%1").arg(n * n), 40, 40,
                [n](QPainter& p, const QRectF& b, const QColor&) { grid(p, b, n); });
    buttons("menu", 55, 55, [](QPainter& p, const QRectF& b, const QColor& ink) {
        for (int i = 0; i < 3; ++i)
            bar(p, b.center().x() - 12, b.top() + 14 + i * 7, 24, 3);
        // Label in the bottom 17 pixels, under the three bars.
        text(p, QRectF(b.left(), b.bottom() - 17, b.width(), 14), ink, QStringLiteral("MENU"), 9);
    });
    buttons("minimize", 32, 32, [](QPainter& p, const QRectF& b, const QColor&) {
        bar(p, b.center().x() - 7, b.center().y() + 4, 14, 2.5);
    });
    buttons("close", 32, 32, [](QPainter& p, const QRectF& b, const QColor& ink) {
        // Stroked, so it sets a round-capped pen in the ink and clears it after.
        p.setPen(QPen(ink, 2.5, Qt::SolidLine, Qt::RoundCap));
        const QRectF x = centred(b, 12, 12);
        p.drawLine(x.topLeft(), x.bottomRight());
        p.drawLine(x.topRight(), x.bottomLeft());
        p.setPen(Qt::NoPen);
    });
    buttons("snapshot", 31, 31, [](QPainter& p, const QRectF& b, const QColor& ink) {
        const QRectF body = centred(b, 19, 13).translated(0, 1.5);
        p.drawRoundedRect(body, 2, 2);
        // The small bump above the body; the lens is cut out in face colour, then a dot in ink.
        p.drawRect(QRectF(body.center().x() - 4, body.top() - 3, 8, 3));
        p.setBrush(kFace);
        p.drawEllipse(body.center(), 4, 4);
        p.setBrush(ink);
        p.drawEllipse(body.center(), 2, 2);
    });
    buttons("begin", 50, 30, [](QPainter& p, const QRectF& b, const QColor&) {
        const QRectF r = centred(b, 20, 12);
        bar(p, r.left(), r.top(), 2.5, r.height());
        // Begin: a bar at the left, then two left triangles side by side; end mirrors it.
        triangle(p, QRectF(r.left() + 3, r.top(), 8.5, r.height()), -1);
        triangle(p, QRectF(r.left() + 11.5, r.top(), 8.5, r.height()), -1);
    });
    buttons("end", 51, 30, [](QPainter& p, const QRectF& b, const QColor&) {
        const QRectF r = centred(b, 20, 12);
        triangle(p, QRectF(r.left(), r.top(), 8.5, r.height()), 1);
        triangle(p, QRectF(r.left() + 8.5, r.top(), 8.5, r.height()), 1);
        bar(p, r.right() - 2.5, r.top(), 2.5, r.height());
    });
    buttons("slower", 46, 30,
            [](QPainter& p, const QRectF& b, const QColor& ink) { text(p, b, ink, QStringLiteral("\u2212"), 20); });
    buttons("faster", 46, 30,
            [](QPainter& p, const QRectF& b, const QColor& ink) { text(p, b, ink, QStringLiteral("+"), 20); });
    buttons("stepbw", 46, 30, [](QPainter& p, const QRectF& b, const QColor&) {
        const QRectF r = centred(b, 13, 12);
        bar(p, r.left(), r.top(), 2.5, r.height());
        triangle(p, QRectF(r.left() + 3.5, r.top(), 9.5, r.height()), -1);
    });
    buttons("stepfw", 46, 30, [](QPainter& p, const QRectF& b, const QColor&) {
        const QRectF r = centred(b, 13, 12);
        triangle(p, QRectF(r.left(), r.top(), 9.5, r.height()), 1);
        bar(p, r.right() - 2.5, r.top(), 2.5, r.height());
    });
    buttons("play", 46, 30,
            [](QPainter& p, const QRectF& b, const QColor&) { triangle(p, centred(b, 11, 14).translated(1, 0), 1); });
    buttons("playbw", 46, 30,
            [](QPainter& p, const QRectF& b, const QColor&) { triangle(p, centred(b, 11, 14).translated(-1, 0), -1); });
    buttons("pause", 46, 30, [](QPainter& p, const QRectF& b, const QColor&) {
        const QRectF r = centred(b, 11, 14);
        bar(p, r.left(), r.top(), 4, r.height());
        bar(p, r.right() - 4, r.top(), 4, r.height());
    });
    // The four 15 x 13 slider buttons are the only ones painted with a disabled look.
    buttons(
        "scalebw", 15, 13, [](QPainter& p, const QRectF& b, const QColor&) { triangle(p, centred(b, 5, 7), -1); },
        true);
    buttons(
        "scalefw", 15, 13, [](QPainter& p, const QRectF& b, const QColor&) { triangle(p, centred(b, 5, 7), 1); }, true);
    buttons(
        "scalein", 15, 13,
        [](QPainter& p, const QRectF& b, const QColor&) {
            bar(p, b.center().x() - 3.5, b.center().y() - 0.75, 7, 1.5);
            bar(p, b.center().x() - 0.75, b.center().y() - 3.5, 1.5, 7);
        },
        true);
    buttons(
        "scaleout", 15, 13,
        [](QPainter& p, const QRectF& b, const QColor&) {
            bar(p, b.center().x() - 3.5, b.center().y() - 0.75, 7, 1.5);
        },
        true);
    buttons("go", 30, 30,
            [](QPainter& p, const QRectF& b, const QColor& ink) { text(p, b, ink, QStringLiteral("go"), 12); });
    buttons("aviin", 50, 22,
            [](QPainter& p, const QRectF& b, const QColor& ink) { text(p, b, ink, QStringLiteral("[ In"), 11); });
    buttons("aviout", 50, 22,
            [](QPainter& p, const QRectF& b, const QColor& ink) { text(p, b, ink, QStringLiteral("Out ]"), 11); });
}

}  // namespace

int main(int argc, char** argv)
{
    // Exit code 2 for wrong usage, 1 for a failed directory or image.
    if (argc != 2) {
        std::fprintf(stderr, "usage: paint_skin OUT_DIR\n");
        return 2;
    }
    // Fonts need a GUI application; no display is needed for painting.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    g_out = QString::fromLocal8Bit(argv[1]);
    // mkpath also creates OUT_DIR itself when missing.
    if (!QDir().mkpath(g_out + "/img")) {
        std::fprintf(stderr, "paint_skin: cannot create %s/img\n", argv[1]);
        return 1;
    }
    paint_background();
    paint_buttons();
    // Nonzero when any image failed, after all were attempted.
    return g_failures == 0 ? 0 : 1;
}
