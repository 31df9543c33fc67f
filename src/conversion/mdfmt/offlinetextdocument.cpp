#include "offlinetextdocument.h"

#include <QImage>
#include <QPixmap>
#include <QSet>
#include <QTextBlock>
#include <QTextCursor>
#include <QUrl>
#include <QVariant>

#include <vector>

namespace mdfmt {

OfflineTextDocument::OfflineTextDocument()
{
    setResourceProvider([](const QUrl&) { return QVariant(); });
}

bool OfflineTextDocument::isDataUrl(const QString& name)
{
    return name.trimmed().startsWith(QLatin1String("data:"), Qt::CaseInsensitive);
}

QVariant OfflineTextDocument::loadResource(int type, const QUrl& name)
{
    // The base class decodes data: URLs itself (this document has no parent to ask
    // first); for every other URL it would open files.
    if (name.scheme().compare(QLatin1String("data"), Qt::CaseInsensitive) == 0)
        return QTextDocument::loadResource(type, name);
    return {};
}

void OfflineTextDocument::setOfflineHtml(const QString& html)
{
    setHtml(html);
    struct Image {
        int position;
        int length;
        QString name;
        QString description;
        QTextCharFormat format;
    };
    std::vector<Image> images;
    for (QTextBlock block = begin(); block.isValid(); block = block.next()) {
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
            const QTextFragment piece = fragment.fragment();
            const QTextCharFormat format = piece.charFormat();
            if (format.isImageFormat())
                images.push_back({piece.position(), piece.length(), format.toImageFormat().name(),
                                  format.stringProperty(QTextFormat::ImageAltText), format});
        }
    }
    // From the end, so that removing an image leaves the positions before it valid.
    QTextCursor cursor(this);
    QSet<QString> embedded;
    for (auto image = images.rbegin(); image != images.rend(); ++image) {
        if (embedded.contains(image->name))
            continue;
        if (isDataUrl(image->name)) {
            // Decoded once here and kept, so that the layout finds a ready image.
            const QUrl url(image->name);
            const QVariant loaded = loadResource(ImageResource, url);
            QImage decoded;
            if (loaded.userType() == QMetaType::QImage)
                decoded = loaded.value<QImage>();
            else if (loaded.userType() == QMetaType::QPixmap)
                decoded = loaded.value<QPixmap>().toImage();
            else if (loaded.userType() == QMetaType::QByteArray)
                decoded = QImage::fromData(loaded.toByteArray());
            if (!decoded.isNull()) {
                addResource(ImageResource, url, decoded);
                embedded.insert(image->name);
                continue;
            }
        }
        cursor.setPosition(image->position);
        cursor.setPosition(image->position + image->length, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        // An image that is not drawn shows its description, as a browser shows it for an
        // image it cannot load.
        const QString description = image->description.simplified();
        if (!description.isEmpty()) {
            QTextCharFormat text = image->format;
            text.setObjectType(QTextFormat::NoObject);
            for (const int property :
                 {int(QTextFormat::ImageName), int(QTextFormat::ImageTitle), int(QTextFormat::ImageAltText),
                  int(QTextFormat::ImageWidth), int(QTextFormat::ImageHeight), int(QTextFormat::ImageQuality)})
                text.clearProperty(property);
            cursor.insertText(description, text);
        }
    }
}

} // namespace mdfmt
