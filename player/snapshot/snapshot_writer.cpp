#include "player/snapshot/snapshot_writer.h"

#include <QColor>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

namespace player {

bool save_snapshot(const std::vector<uint8_t>& bmp, const SnapshotText& text, const std::string& path,
                   std::string* error)
{
    auto failed = [error](const std::string& why) {
        if (error)
            *error = why;
        return false;
    };
    QImage picture;
    if (bmp.empty() || !picture.loadFromData(bmp.data(), static_cast<int>(bmp.size()), "BMP"))
        return failed("the decoder's picture cannot be read");
    if (!text.text.empty()) {
        if (!QGuiApplication::instance())
            return failed("text drawing needs a QGuiApplication");
        picture = picture.convertToFormat(QImage::Format_RGB32);
        QPainter painter(&picture);
        QFont font(QStringLiteral("Arial"));
        font.setPixelSize(16);
        font.setStyle(QFont::StyleNormal);
        font.setWeight(QFont::Normal);
        painter.setFont(font);
        painter.setPen(QColor(0, 255, 0));
        // The point names the text's top left corner, not its baseline.
        painter.drawText(QRect(text.x, text.y, picture.width(), picture.height()), Qt::AlignLeft | Qt::AlignTop,
                         QString::fromStdString(text.text));
    }
    const char* format = snapshot_is_jpeg(path) ? "JPG" : "BMP";
    if (!picture.save(QString::fromStdString(path), format))
        return failed("cannot write " + path);
    return true;
}

}  // namespace player
