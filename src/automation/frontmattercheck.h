#pragma once

#include <QString>
#include <QStringList>

// The check of a document's front matter for the keys "title", "created" and "tags".
// A key counts as present only as a top-level key of the front matter: at the start of
// one of its lines, followed by ":". A text that does not begin with a block (a first
// line "---") lacks them all and gets a new block on top; a block that is never closed
// is left alone.
namespace FrontmatterCheck {

struct Outcome {
    enum class Kind {
        complete, // nothing missing, text unchanged
        completed, // text holds the missing keys' lines
        unclearFormat, // "Frontmatter-Format unklar"
        unclosed, // "Frontmatter nicht abgeschlossen"
    };
    Kind kind = Kind::complete;
    QString text;
    QStringList missingKeys;
};

// name: the document's name (its extension is dropped for the title); date: the
// "created" value.
Outcome check(const QString& text, const QString& name, const QString& date);

} // namespace FrontmatterCheck
