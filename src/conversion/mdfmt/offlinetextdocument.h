#pragma once

#include <QTextDocument>

namespace mdfmt {

// A text document that never reaches outside: images and style sheets referenced by
// its HTML load only from data: URLs. Remote, local-file and resource URLs give
// nothing, and no application-wide resource provider is asked.
class OfflineTextDocument : public QTextDocument {
public:
    OfflineTextDocument();

    // Sets the HTML, then keeps only the images embedded as data: URLs that decode, and
    // puts the description (alt text) of every other image in its place. (Qt loads an image whose resource comes back empty
    // straight from the file system when its name looks like a path, bypassing
    // loadResource; a removed image cannot be loaded at all.) Call before the document
    // is laid out.
    void setOfflineHtml(const QString& html);

    static bool isDataUrl(const QString& name);

protected:
    QVariant loadResource(int type, const QUrl& name) override;
};

} // namespace mdfmt
