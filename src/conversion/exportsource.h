#pragma once

#include <QString>

// What an export is made of: a document's text without its front matter, and the title
// the exported file carries (the HTML page's title, the PDF's and the DOCX file's
// document information).
//
// The front matter is the document's own (the one the inspector shows): a leading
// "---" block closed by a second "---" line, after an optional byte order mark, with any
// line breaks. It holds the note's properties, not its text, so no export shows it.
//
// The title is the document's "title" property (one pair of quotes around it dropped),
// else the plain text of the body's first level-1 heading, else the fallback title given
// (the document's title: its file name without the extension, or its untitled name).
class ExportSource {
public:
    ExportSource() = default;
    // A document's text and its own title as the fallback. Pure: any thread may make one.
    static ExportSource fromDocument(const QString& content, const QString& fallbackTitle);

    // The text after the front matter (the whole text when there is none), without a
    // leading byte order mark.
    const QString& body() const { return m_body; }
    // Empty only when the document has no title of any kind.
    const QString& title() const { return m_title; }

private:
    QString m_body;
    QString m_title;
};
