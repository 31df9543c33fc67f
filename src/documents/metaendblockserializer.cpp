#include "metaendblockserializer.h"

#include <QDateTime>
#include <QStringList>
#include <QTimeZone>
#include <algorithm>
#include <cmath>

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

QString singleLine(QStringView text)
{
    QString line;
    line.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (!TextRules::isLineBreak(c.unicode())) {
            line.append(c);
            continue;
        }
        if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        line.append(u' ');
    }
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
    QStringList lines{QStringLiteral("template: ") + singleLine(meta.templateID),
                      QStringLiteral("template_version: ") + singleLine(meta.templateVersion)};

    struct Line {
        QString key; // as written
        QString original; // as given, to order keys that are written alike
        QString value;
    };
    QList<Line> fields;
    fields.reserve(meta.fields.size());
    for (auto it = meta.fields.cbegin(); it != meta.fields.cend(); ++it) {
        QString key = singleLine(it.key());
        if (readsBackAsKey(key))
            fields.append({std::move(key), it.key(), singleLine(it.value())});
    }
    std::sort(fields.begin(), fields.end(), [](const Line& a, const Line& b) {
        if (const int order = TextRules::compareStandard(a.key, b.key))
            return order < 0;
        return a.original < b.original;
    });
    for (const Line& line : std::as_const(fields))
        lines.append(line.key + QStringLiteral(": ") + line.value);

    // The user's notes, each on its line as long as it reads back as a note again.
    for (const QString& comment : comments) {
        const QString line = TextRules::trimmedWhitespace(singleLine(comment));
        const qsizetype colon = line.indexOf(u':');
        if (!line.isEmpty() && !line.startsWith(u"<!--") && !line.startsWith(u"-->")
            && (colon < 0 || TextRules::trimmedWhitespace(QStringView(line).first(colon)).isEmpty()))
            lines.append(line);
    }

    lines.append(QStringLiteral("last_updated: ") + formatLastUpdated(now));
    return QStringLiteral("<!-- quillmere::meta\n") + lines.join(u'\n') + QStringLiteral("\n-->");
}

QString serialize(const MetaEndBlockAggregator::AggregatedMeta& meta)
{
    return serialize(meta, Timestamp::now());
}

} // namespace MetaEndBlockSerializer
