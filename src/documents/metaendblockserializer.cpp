#include "metaendblockserializer.h"

#include <QDateTime>
#include <QStringList>
#include <QTimeZone>
#include <algorithm>
#include <cmath>
#include <vector>

#include "foundation/textrules.h"

namespace MetaEndBlockSerializer {

namespace {

// Whether a key written as "key: value" reads back under a key of its own.
bool readsBackAsKey(const QString& key)
{
    const QString trimmed = TextRules::trimmedWhitespace(key);
    return !trimmed.isEmpty() && !trimmed.startsWith(u':') && !trimmed.startsWith(u"<!--")
        && !trimmed.startsWith(u"-->");
}

} // namespace

namespace {

// Appends text with each line break (CR LF counting as one) made a space, copying the
// runs between the breaks: a value of megabytes costs one copy.
void appendSingleLine(QString& out, QStringView text)
{
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (!TextRules::isLineBreak(c.unicode()))
            continue;
        out.append(text.sliced(start, i - start));
        if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        out.append(u' ');
        start = i + 1;
    }
    out.append(text.sliced(start));
}

// The order of the Unicode scalar values: the standard order of texts in NFC form.
// UTF-16 units compare as their scalar values do, except that a surrogate (a scalar above
// U+FFFF) must come after the units U+E000 to U+FFFF.
int compareScalars(QStringView a, QStringView b)
{
    const qsizetype common = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < common; ++i) {
        const char16_t x = a[i].unicode();
        const char16_t y = b[i].unicode();
        if (x == y)
            continue;
        const bool xHigh = QChar::isSurrogate(x);
        const bool yHigh = QChar::isSurrogate(y);
        if (xHigh != yHigh && (x >= 0xE000 || y >= 0xE000))
            return xHigh ? 1 : -1;
        return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

} // namespace

QString singleLine(QStringView text)
{
    QString line;
    line.reserve(text.size());
    appendSingleLine(line, text);
    return line;
}

QString formatLastUpdated(Timestamp time)
{
    // Four-digit years only: 0001-01-01T00:00:00Z to 9999-12-31T23:59:59Z.
    constexpr double earliest = -62135596800.0;
    constexpr double latest = 253402300799.0;
    const double seconds = std::floor(time.unixSeconds());
    const double clamped = std::isnan(seconds) ? 0.0 : std::clamp(seconds, earliest, latest);
    return QDateTime::fromSecsSinceEpoch(qint64(clamped), QTimeZone::utc())
        .toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
}

QString serialize(const MetaEndBlockAggregator::AggregatedMeta& meta, Timestamp now, const QStringList& comments)
{

    struct Line {
        QString key; // as written
        QString order; // its canonical form, by which the keys are sorted
        const QString* original; // as given, to order keys that are written alike
        const QString* value; // written on one line as the block is put together
    };
    std::vector<Line> fields;
    fields.reserve(size_t(meta.fields.size()));
    qsizetype fieldsSize = 0;
    for (auto it = meta.fields.cbegin(); it != meta.fields.cend(); ++it) {
        QString key = singleLine(it.key());
        if (!readsBackAsKey(key))
            continue;
        // Normalised once per key, not once per comparison.
        QString order = TextRules::canonical(key);
        fieldsSize += key.size() + 3 + it.value().size();
        fields.push_back({std::move(key), std::move(order), &it.key(), &it.value()});
    }
    std::sort(fields.begin(), fields.end(), [](const Line& a, const Line& b) {
        if (const int order = compareScalars(a.order, b.order))
            return order < 0;
        return *a.original < *b.original;
    });

    // The user's notes, each on its line as long as it reads back as a note again.
    QStringList notes;
    qsizetype notesSize = 0;
    for (const QString& comment : comments) {
        QString line = TextRules::trimmedWhitespace(singleLine(comment));
        const qsizetype colon = line.indexOf(u':');
        if (!line.isEmpty() && !line.startsWith(u"<!--") && !line.startsWith(u"-->")
            && (colon < 0 || TextRules::trimmedWhitespace(QStringView(line).first(colon)).isEmpty())) {
            notesSize += line.size() + 1;
            notes.append(std::move(line));
        }
    }

    // Put together in one text of the size it will have: a block of many fields or of
    // a long value is copied once.
    QString block;
    block.reserve(96 + meta.templateID.size() + meta.templateVersion.size() + fieldsSize + qsizetype(fields.size())
                  + notesSize);
    block.append(QStringLiteral("<!-- quillmere::meta\ntemplate: "));
    appendSingleLine(block, meta.templateID);
    block.append(QStringLiteral("\ntemplate_version: "));
    appendSingleLine(block, meta.templateVersion);
    block.append(u'\n');
    for (const Line& line : fields) {
        block.append(line.key).append(QStringLiteral(": "));
        appendSingleLine(block, *line.value);
        block.append(u'\n');
    }
    for (const QString& note : std::as_const(notes))
        block.append(note).append(u'\n');
    block.append(QStringLiteral("last_updated: ")).append(formatLastUpdated(now)).append(QStringLiteral("\n-->"));
    return block;
}

QString serialize(const MetaEndBlockAggregator::AggregatedMeta& meta)
{
    return serialize(meta, Timestamp::now());
}

} // namespace MetaEndBlockSerializer
