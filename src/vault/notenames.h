#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <optional>

// The names a note gives itself in its frontmatter, read from the note's UTF-8 bytes
// without decoding more than the block: the values of "note_id", "id" and "title"
// (keys in any letter case, the last line of a key winning), as the document model's
// frontmatter reading gives them; a value written as a block scalar ("title: >-" and
// indented lines under it) is the text of those lines. A text without a closed block
// names nothing.
struct NoteNames {
    QString noteId;
    QString id;
    QString title;

    // The text must be valid UTF-8 and whole (its head alone may end inside the block).
    static NoteNames of(QByteArrayView utf8);

    // The note's id: note_id when not empty, else id, else "path:" and relativePath.
    QString resolvedId(QStringView relativePath) const;
    // The title without surrounding quotes and spaces when that is not empty, else
    // fileTitle.
    QString resolvedTitle(QStringView fileTitle) const;
    // A title value without the quotes and spaces around it. A value that is one quoted
    // scalar (with perhaps a comment after it) reads as YAML reads it: '' in single
    // quotes and the escapes of double quotes resolved, the comment left out.
    static QString unquoted(QStringView value);
    static QString unquoted(const QString& value); // shares value when nothing is stripped
    // The quotes and spaces around the value taken away, nothing resolved.
    static QStringView unquotedView(QStringView value);

private:
    // The value of a quoted scalar as FrontmatterScalar reads it, less the spaces at its
    // ends; nothing when the value is no quoted scalar.
    static std::optional<QString> quotedValue(QStringView value);
};
