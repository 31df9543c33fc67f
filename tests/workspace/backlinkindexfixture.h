#pragma once

// What the backlink index's tests share: a note's links as the index and as a plain reading
// find them, and vaults of notes with links.

#include <QSet>
#include <QTest>
#include <QThreadPool>

#include "documents/wikilinks.h"
#include "foundation/textrules.h"
#include "vault/canonicalmatch.h"
#include "workspace/backlinkbytes.h"
#include "workspace/backlinkindex.h"

namespace backlinkindexfixture {

// One line per indexed link: target, alias, location and preview line.
inline QString described(const QString& target, const std::optional<QString>& alias, qsizetype location,
                         const std::optional<QString>& preview)
{
    return QStringList{target, alias.value_or(u"<none>"_qs), QString::number(location), preview.value_or(u"<none>"_qs)}
        .join(u" | "_qs);
}

inline QStringList indexed(const BacklinkIndex::NoteLinks& links)
{
    BacklinkIndex::NoteLinks::Previews previews(links);
    QStringList lines;
    for (const BacklinkIndex::IndexedLink& link : links.links)
        lines << described(links.target(link), links.alias(link), links.location(link), previews.of(link));
    return lines;
}

inline QStringList indexed(const QString& text)
{
    return indexed(BacklinkIndex::NoteLinks::of(text));
}

// The links of the text as kept when they may share the text's folded form with the
// search.
inline BacklinkIndex::NoteLinks sharing(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    return BacklinkIndex::NoteLinks::of(utf8, CanonicalMatch::foldedUtf8(QByteArrayView(utf8)));
}

// What the index must hold, worked out the plain way: the document model's links, the
// first of each target, each with the first line of the composed text that holds its
// composed target (searched from the start for every target).
inline QStringList expected(const QString& text)
{
    const QString composed = text.normalized(QString::NormalizationForm_C);
    QList<qsizetype> starts{0};
    for (qsizetype i = 0; i < composed.size(); ++i) {
        if (TextRules::isLineBreak(composed[i].unicode()))
            starts << i + 1;
    }
    QSet<QString> seen;
    QStringList lines;
    for (const DocumentLink& link : Wikilinks::wikilinks(text)) {
        if (seen.contains(link.target) || (link.fragment && link.target.isEmpty()))
            continue; // a later link to the same note, or one within the note itself
        seen.insert(link.target);
        const QString target = link.target.normalized(QString::NormalizationForm_C);
        std::optional<QString> preview;
        const bool onOneLine =
            std::none_of(target.begin(), target.end(), [](QChar c) { return TextRules::isLineBreak(c.unicode()); });
        if (const qsizetype at = onOneLine ? CanonicalMatch::indexOf(composed, target) : -1; at >= 0) {
            const auto next = std::upper_bound(starts.begin(), starts.end(), at);
            const qsizetype start = *(next - 1);
            const qsizetype end = next == starts.end() ? composed.size() : *next - 1;
            preview = TextRules::trimmedWhitespaceAndNewlines(QStringView(composed).sliced(start, end - start));
        }
        lines << described(link.target, link.alias, link.range.location, preview);
    }
    return lines;
}

// Links and the lines that mention their targets first, far apart between lines
// without links.
inline QString sparseLinks()
{
    QString filler;
    for (int i = 0; i < 30; ++i)
        filler += u"filler line %1 with no link, caf\u00e9 \u00dcbersicht\r\n"_qs.arg(i);
    return u"Alpha mention first\n"_qs + filler + u"[[alpha]] and [[Beta|the beta]]\r\n"_qs + filler
        + u"beta in text [[beta]] [[Gamma]] [[fill]] [[zeta\r\n]]\n"_qs + filler
        + u"gamma [[Delta\nx]] [[ \u00fcbersicht | al\nias ]]"_qs + filler;
}

// Notes with their links, each kept whole or as its folded form, and their backlinks
// worked out link by link.
struct NotesWithLinks {
    QList<VaultNoteRef> notes;
    BacklinkIndex::LinkCache links;

    void add(const QString& path, const QString& text, bool folded)
    {
        notes.append({u"path:"_qs + path, path.section(u'/', -1).chopped(3), path, u"/v/"_qs + path});
        const QByteArray utf8 = text.toUtf8();
        links.append(std::make_shared<const BacklinkIndex::NoteLinks>(
            folded ? BacklinkIndex::NoteLinks::of(utf8, CanonicalMatch::foldedUtf8(QByteArrayView(utf8)))
                   : BacklinkIndex::NoteLinks::of(utf8)));
    }

    // The backlinks of a note worked out link by link.
    QList<BacklinkItem> wanted(qsizetype named) const
    {
        return wanted(LinkResolver(notes).keysOf(named), named, notes[named].absolutePath);
    }

    // The first link of each note but the excluded one that matches keys and names the
    // note named (nothing: no note), worked out link by link.
    QList<BacklinkItem> wanted(const QSet<QString>& keys, std::optional<qsizetype> named,
                               const std::optional<QString>& excluded) const
    {
        const LinkResolver resolver(notes);
        QList<BacklinkItem> items;
        for (qsizetype note = 0; note < notes.size(); ++note) {
            if (excluded && notes[note].absolutePath == *excluded)
                continue;
            for (const BacklinkIndex::IndexedLink& link : links[note]->links) {
                if (BacklinkIndex::matches(*links[note], link, keys)
                    && resolver.resolve(links[note]->target(link), notes[note].relativePath) == named) {
                    items.append(BacklinkIndex::item(notes[note], *links[note], link));
                    break;
                }
            }
        }
        return items;
    }
};

// A vault of a few hundred notes that link to "Hub" (one in a/, one in b/) and to "Hu B"
// in every way an item is made: kept whole or as its folded form, plain or composed text,
// a byte order mark, an alias, letters beyond ASCII before the link; and a candidate over
// two lines, which is no link.
struct HubVault : NotesWithLinks {
    explicit HubVault(const QStringList& changed = {}, int count = 480)
    {
        add(u"a/Hub.md"_qs, u"# Hub in a\n"_qs, false);
        add(u"b/Hub.md"_qs, u"# Hub in b\n"_qs, false);
        add(u"Hu B.md"_qs, u"# Hu B\n"_qs, false);
        for (int i = 0; i < count; ++i) {
            const QString path = u"%1/n%2.md"_qs.arg(i % 3 == 0 ? u"a"_qs : u"b"_qs).arg(i);
            QString text;
            switch (i % 6) {
            case 0: text = u"# N\nsee [[Hub]] here\n"_qs; break;
            case 1: text = u"caf\u00e9 first, gro\u00df\n[[other]] then [[hub|the hub]]\n"_qs; break;
            case 2: text = u"\ufeff[[HUB]] right after a byte order mark\n"_qs; break;
            case 3: text = u"cafe\u0301 decomposed, then [[Hub]]\r\n"_qs; break;
            case 4: text = u"line one [[Hu\nB]] two\nhub [[a/Hub]]\n"_qs; break;
            case 5:
                text = u"\u00dcn\u00efc\u00f6d\u00e9 \u00f8 \U0001F600 and some lower-case words before [[hub]] "
                       "and [[Hu B|x]]\n"_qs;
                break;
            }
            if (changed.contains(path))
                text = u"now only [[elsewhere]]\n"_qs;
            add(path, text, (i / 6) % 2 == 0);
        }
    }
};

} // namespace backlinkindexfixture
