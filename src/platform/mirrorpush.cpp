/*
 * Builds the JSON that mirrors a vault's notes to the platform and reads the summary that comes
 * back. buildPayload first indexes the list of notes for link lookup, then reads each note's file
 * and adds its entry. The index stores positions in that list, so resolver and list must be used
 * together and the list must not be reordered in between. A note whose file cannot be read is left
 * out and not counted.
 */
#include "mirrorpush.h"

#include <QStringDecoder>
#include <QTextBoundaryFinder>
#include <QUuid>
#include <algorithm>

#include "documents/documentstatistics.h"
#include "documents/frontmatter.h"
#include "documents/markdowndocument.h"
#include "documents/noteidentity.h"
#include "documents/safefilereader.h"
#include "documents/wikilinks.h"
#include "foundation/textrules.h"

namespace MirrorPush {

namespace {

// The first count grapheme clusters of text; all of it when shorter. The clusters are
// found in a prefix of the text first: a boundary inside the prefix depends only on what
// precedes it and the character after it, so it is the same as in the whole text.
QString firstGraphemes(const QString& text, qsizetype count)
{
    if (text.size() <= count)
        return text; // never more clusters than UTF-16 units
    // Looks at four units per wanted cluster first, 24,000 for 6,000, to avoid scanning a long
    // text. If that is not enough, the second round takes the whole text, where one of the two
    // returns must apply.
    for (qsizetype window = std::min(text.size(), count * 4);; window = text.size()) {
        const QStringView prefix = QStringView(text).left(window);
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, prefix.data(), prefix.size());
        qsizetype seen = 0;
        qsizetype position = 0;
        while (seen < count) {
            const qsizetype next = finder.toNextBoundary();
            if (next < 0)
                break;
            position = next;
            ++seen;
        }
        // A boundary at the very end of the prefix is not trusted, since the end always counts as
        // one even when a combining mark follows it in the full text.
        if (seen == count && position < window)
            return text.left(position);
        if (window == text.size())
            return text;
    }
}

QString isoSeconds(Timestamp t)
{
    return t.toDateTime().toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ"));
}

QString typeName(DocumentPropertyType type)
{
    return rawValue(type);
}

} // namespace

LinkResolver::LinkResolver(const QList<VaultNoteRef>& refs)
{
    // The first note of each key is kept.
    for (qsizetype i = 0; i < refs.size(); ++i) {
        const VaultNoteRef& ref = refs.at(i);
        // Keeps the lowest position for a key, so when two notes share a title, links go to the
        // one listed first.
        const auto keepFirst = [i](QHash<QString, qsizetype>& map, const QString& k) {
            if (!map.contains(k))
                map.insert(k, i);
        };
        keepFirst(m_byTitle, key(ref.title));
        keepFirst(m_byPath, key(ref.relativePath));
        QString withoutMd = ref.relativePath;
        withoutMd.remove(QStringLiteral(".md"));
        keepFirst(m_byPathWithoutMd, key(withoutMd));
    }
}

QString LinkResolver::key(const QString& text)
{
    // Makes lookups ignore case: "ROADMAP" finds "Roadmap". Stored keys and looked-up targets must
    // both pass through here, or they would stop matching.
    return text.toCaseFolded();
}

// Gives the position of the first note in the list that matches by any of the three keys, or -1.
// The kind of key has no priority: a path match at position 2 wins over a title match at position
// 5.
qsizetype LinkResolver::resolve(const QString& target) const
{
    const QString k = key(target);
    qsizetype best = -1;
    for (const auto* map : {&m_byTitle, &m_byPath, &m_byPathWithoutMd}) {
        const auto it = map->constFind(k);
        if (it != map->constEnd() && (best < 0 || it.value() < best))
            best = it.value();
    }
    return best;
}

std::optional<OrderedJson> notePayload(const VaultNoteRef& ref, const QList<VaultNoteRef>& refs,
                                       const LinkResolver& resolver, Timestamp readAt)
{
    // The file is read once, and the hash, counts, links and properties come from that one text,
    // so they agree even if the file changes meanwhile.
    const auto read = SafeFileReader::readUtf8File(ref.absolutePath);
    if (!read)
        return std::nullopt;
    const QString& text = read->text;

    // Frontmatter, with its keys in a fixed order.
    const Frontmatter::PropertyMap frontmatter = Frontmatter::parseFrontmatter(text);
    QStringList keys = frontmatter.keys();
    std::sort(keys.begin(), keys.end());
    OrderedJson frontmatterJson = OrderedJson::object();
    for (const QString& k : keys)
        frontmatterJson.insert(k, frontmatter.value(k));

    OrderedJson links = OrderedJson::array();
    Wikilinks::forEachWikilink(text, [&](const Wikilinks::Span& span) {
        if (span.fragment && span.target.isEmpty())
            return; // a link within the note itself
        const QString target = TextRules::trimmedWhitespaceAndNewlines(span.target);
        OrderedJson link = OrderedJson::object();
        const qsizetype match = resolver.resolve(target);
        // A resolved link carries the note's id and its path in the vault. An unresolved one is
        // still sent, with the trimmed target as written and no id.
        if (match >= 0) {
            link.insert(QStringLiteral("target_note_id"), refs.at(match).noteId);
            link.insert(QStringLiteral("target_path"), refs.at(match).relativePath);
        } else {
            link.insert(QStringLiteral("target_path"), target);
        }
        link.insert(QStringLiteral("link_type"), QStringLiteral("wikilink"));
        if (span.alias)
            link.insert(QStringLiteral("alias"), span.alias->toString());
        links.append(std::move(link));
    });

    OrderedJson properties = OrderedJson::array();
    for (const DocumentProperty& property : Frontmatter::parsedProperties(text)) {
        // A tags property is split into one entry per tag under the same key, with type "tag": "a,
        // b,,c" gives a, b and c, and the empty piece is dropped. A property without tags adds no
        // entry.
        if (property.type() == DocumentPropertyType::tags) {
            for (const QString& piece : property.value().split(QLatin1Char(','))) {
                const QString tag = TextRules::trimmedWhitespaceAndNewlines(piece);
                if (tag.isEmpty())
                    continue;
                OrderedJson p = OrderedJson::object();
                p.insert(QStringLiteral("key"), property.key());
                p.insert(QStringLiteral("type"), QStringLiteral("tag"));
                p.insert(QStringLiteral("value"), tag);
                properties.append(std::move(p));
            }
            continue;
        }
        OrderedJson p = OrderedJson::object();
        p.insert(QStringLiteral("key"), property.key());
        p.insert(QStringLiteral("type"), typeName(property.type()));
        p.insert(QStringLiteral("value"), property.value());
        properties.append(std::move(p));
    }

    OrderedJson note = OrderedJson::object();
    note.insert(QStringLiteral("note_id"), NoteIdentity::resolvedNoteID(text, ref.relativePath, QUuid::createUuid()));
    note.insert(QStringLiteral("path"), ref.relativePath);
    note.insert(QStringLiteral("title"), ref.title);
    note.insert(QStringLiteral("frontmatter"), std::move(frontmatterJson));
    // Taken from the same text the frontmatter was parsed from, so the frontmatter counts towards
    // the 6,000 clusters. The hash below covers the uncut text, so a change past the snippet still
    // alters it.
    note.insert(QStringLiteral("body_snippet"), firstGraphemes(text, 6000));
    note.insert(QStringLiteral("body_hash"), MarkdownDocument::checksum(text));
    note.insert(QStringLiteral("word_count"), DocumentStatistics::compute(text).words);
    // The length of the decoded text encoded again as UTF-8, not the size reported by the file
    // system.
    note.insert(QStringLiteral("size_bytes"), qint64(text.toUtf8().size()));
    note.insert(QStringLiteral("last_modified_at"), isoSeconds(readAt));
    note.insert(QStringLiteral("links"), std::move(links));
    note.insert(QStringLiteral("properties"), std::move(properties));
    return note;
}

MirrorPushPayload buildPayload(const QList<VaultNoteRef>& refs, const std::function<Timestamp()>& clock)
{
    const LinkResolver resolver(refs);
    OrderedJson notes = OrderedJson::array();
    MirrorPushPayload payload;
    for (const VaultNoteRef& ref : refs) {
        // The clock is asked once per note, before its file is read, and that time is sent as the
        // note's last_modified_at.
        if (auto note = notePayload(ref, refs, resolver, clock())) {
            notes.append(std::move(*note));
            ++payload.noteCount;
        }
    }
    OrderedJson body = OrderedJson::object();
    body.insert(QStringLiteral("notes"), std::move(notes));
    // Always an empty list, so this payload names no notes to delete.
    body.insert(QStringLiteral("delete_note_ids"), OrderedJson::array());
    // A body that cannot be serialized leaves json empty instead of raising an error; noteCount
    // keeps its value.
    payload.json = body.toJson().value_or(QByteArray());
    return payload;
}

JsonResult<MirrorSyncSummary> readSummary(const QByteArray& body)
{
    const auto parsed = Json::parse(body);
    if (!parsed)
        return std::unexpected(parsed.error());
    if (!parsed->isObject())
        return std::unexpected(JsonError{QStringLiteral("MirrorResponsePayload: expected an object")});
    JsonReader r(*parsed, QStringLiteral("MirrorResponsePayload"));
    r.boolean(QStringLiteral("success"));
    // Filled without a check after each field; a failed read of a count or the workspace id
    // discards the whole summary at the end.
    MirrorSyncSummary summary;
    summary.workspaceID = r.string(QStringLiteral("workspace_id"));
    summary.notesUpserted = r.integer(QStringLiteral("notes_upserted"));
    summary.linksUpserted = r.integer(QStringLiteral("links_upserted"));
    summary.propertiesUpserted = r.integer(QStringLiteral("properties_upserted"));
    summary.deleted = r.integer(QStringLiteral("deleted"));
    if (!r.ok())
        return std::unexpected(r.error());
    return summary;
}

QString bodyPreview(const QByteArray& body)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    // Cut to 300 bytes before decoding, which bounds the work for a large body. A decoding error
    // replaces the whole preview, not just the bad bytes.
    const QString text = decoder.decode(body.left(300));
    if (decoder.hasError())
        return QStringLiteral("<binary>");
    return text;
}

} // namespace MirrorPush
