#pragma once

// What the front matter tests share: property maps as text, the golden files, and texts
// built from pieces whose every edit can be told apart.

#include <QDir>
#include <QFile>
#include <QTest>

#include "documents/frontmatter.h"
#include "documents/noteidentity.h"
#include "documents/utf8text.h"
#include "foundation/uuidtext.h"
#include "testenvironment.h"

using Frontmatter::PropertyMap;

namespace frontmatterfixture {

// A map as sorted "key: value" lines, so that tables can spell it out.
inline QStringList pairs(const PropertyMap& map)
{
    QStringList list;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        list.append(it.key() + QStringLiteral(": ") + it.value());
    list.sort();
    return list;
}

inline QString fixturePath(const QString& name)
{
    return QStringLiteral(QUILLMERE_SOURCE_DIR "/tests/documents/fixtures/frontmatter/") + name;
}

inline QByteArray fixture(const QString& name)
{
    QFile file(fixturePath(name));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return file.readAll();
}

// The fixture as a document holds it: a leading byte order mark stays.
inline QString fixtureText(const QString& name)
{
    const auto text = Utf8Text::decode(fixture(name));
    if (!text)
        qFatal("fixture %s is no UTF-8", qPrintable(name));
    return *text;
}

// One part of a generated front matter: the lines of one key (its key line and the
// lines that belong to it), or lines that belong to no key.
struct Piece {
    QString key; // empty for lines of no key
    QString value; // what the key line reads as
    QStringList lines;
    DocumentProperty::Form form = DocumentProperty::Form::line;
};

// A block of pieces, built with the given line break, and what edits of it must give.
struct GeneratedText {
    QList<Piece> pieces;
    QString lineBreak;
    QString byteOrderMark;

    QString body() const { return u"# Body"_qs + lineBreak + lineBreak + u"Text: with a colon"_qs + lineBreak; }

    QString text(const QList<Piece>& block) const
    {
        QString lines;
        bool onlyBlank = true;
        for (const Piece& piece : block) {
            for (const QString& line : piece.lines) {
                lines += line + lineBreak;
                onlyBlank = onlyBlank && line.trimmed().isEmpty();
            }
        }
        // A block left with blank lines only goes, with the empty line after it.
        if (onlyBlank)
            return byteOrderMark + body();
        return byteOrderMark + u"---"_qs + lineBreak + lines + u"---"_qs + lineBreak + lineBreak + body();
    }

    QString text() const { return text(pieces); }

    PropertyMap properties(const QList<Piece>& block) const
    {
        PropertyMap map;
        for (const Piece& piece : block)
            if (!piece.key.isEmpty())
                map.insert(piece.key, piece.value);
        return map;
    }

    PropertyMap properties() const { return properties(pieces); }

    // A nested value stays.
    QList<Piece> without(const QString& key) const
    {
        QList<Piece> block;
        for (const Piece& piece : pieces)
            if (piece.key != key || piece.form == DocumentProperty::Form::nested)
                block.append(piece);
        return block;
    }

    // A nested value stays; a list takes the value as its one item.
    QList<Piece> with(const QString& key, const QString& value) const
    {
        QList<Piece> block = pieces;
        const Piece written{key, value, {key + u": "_qs + value}};
        for (Piece& piece : block) {
            if (piece.key != key)
                continue;
            if (piece.form == DocumentProperty::Form::list)
                piece.lines = {piece.lines.first(), u"  - \""_qs + value + u'"'};
            else if (piece.form == DocumentProperty::Form::line)
                piece = written;
            return block;
        }
        block.append(written);
        return block;
    }
};

inline QList<Piece> generatedPieces(const QString& arrangement)
{
    using Form = DocumentProperty::Form;
    const Piece title{u"title"_qs, u"Field notes"_qs, {u"title: Field notes"_qs}};
    const Piece author{u"author"_qs,
                       QString(),
                       {u"author:"_qs, u"  name: Ada"_qs, u"  # who wrote it"_qs, u"  email: ada@example.org"_qs},
                       Form::nested};
    const Piece summary{
        u"summary"_qs, u"|"_qs, {u"summary: |"_qs, u"  Note: first"_qs, QString(), u"  second: line"_qs}, Form::nested};
    const Piece tags{u"tags"_qs, QString(), {u"tags:"_qs, u"  - birds"_qs, u"  - rivers"_qs}, Form::list};
    const Piece items{u"items"_qs, QString(), {u"items:"_qs, u"- name: first"_qs, u"- name: second"_qs}, Form::nested};
    const Piece time{u"time"_qs, u"\"10:30\""_qs, {u"time: \"10:30\""_qs}};
    const Piece comment{QString(), QString(), {u"# a comment"_qs, u"  stray: under no key"_qs}};
    const Piece blank{QString(), QString(), {QString()}};

    if (arrangement == u"scalars around nested values")
        return {title, author, tags, blank, comment, summary, time};
    if (arrangement == u"nested values first and last")
        return {author, summary, items, title, blank, tags};
    if (arrangement == u"block scalar ends the block")
        return {comment, tags, blank, time, summary};
    if (arrangement == u"list and comment only")
        return {items, comment};
    return {author}; // a nested map alone
}

} // namespace frontmatterfixture
