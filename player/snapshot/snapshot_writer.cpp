#include "player/snapshot/snapshot_writer.h"

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include "platform/output_file.h"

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
    // Encoded in memory first: the file is then written whole through the
    // one writer that checks every write and the close, so a full disk is
    // reported with its reason and leaves no file.
    QByteArray encoded;
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::WriteOnly);
    const char* format = snapshot_is_jpeg(path) ? "JPG" : "BMP";
    if (!picture.save(&buffer, format))
        return failed("the picture cannot be encoded as " + std::string(format) + " for " + path);
    if (const int e = platform::write_whole_file(path, encoded.constData(), size_t(encoded.size())))
        return failed(platform::write_error_text(path, e));
    return true;
}

}  // namespace player
