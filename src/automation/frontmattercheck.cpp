/*
 * Splits a text into lines, finds the fence that closes its front matter, and looks for the
 * required keys between the two fences. Missing keys are written as new lines before the closing
 * fence, or in a new block when the text has none. The input itself is never changed: the outcome
 * carries the resulting text.
 */
#include "frontmattercheck.h"

#include "documents/filename.h"

namespace FrontmatterCheck {

namespace {

// Blanks around the dashes are allowed here, so " --- " closes a block, though check() wants the
// opening line to be exactly "---".
bool isFenceLine(QStringView line)
{
    if (line.endsWith(u'\r'))
        line.chop(1);
    return line.trimmed() == QLatin1String("---");
}

// Any key other than title and created falls through to the tags line, so a new entry in
// requiredKeys() needs its own branch here.
QString lineFor(const QString& key, const QString& name, const QString& date)
{
    if (key == QLatin1String("title")) {
        const QString title = FileName::withoutExtension(name);
        return QStringLiteral("title: ") + (title.isEmpty() ? QStringLiteral("Untitled") : title);
    }
    if (key == QLatin1String("created"))
        return QStringLiteral("created: ") + date;
    return QStringLiteral("tags: []");
}

const QStringList& requiredKeys()
{
    static const QStringList keys = {QStringLiteral("title"), QStringLiteral("created"), QStringLiteral("tags")};
    return keys;
}

} // namespace

Outcome check(const QString& text, const QString& name, const QString& date)
{
    // A byte order mark stays the text's first character; the block is looked for
    // after it.
    if (text.startsWith(QChar(0xFEFF))) {
        Outcome outcome = check(text.sliced(1), name, date);
        outcome.text.prepend(QChar(0xFEFF));
        return outcome;
    }
    Outcome outcome;
    const bool fenced = text.startsWith(QLatin1String("---\n")) || text.startsWith(QLatin1String("---\r\n"));
    QStringList lines;
    // Stays -1 for a text without a block; the key search below then runs over no lines and all
    // keys count as missing.
    qsizetype closing = -1;
    if (fenced) {
        lines = text.split(u'\n');
        if (lines.size() < 2 || !isFenceLine(lines.first())) {
            outcome.kind = Outcome::Kind::unclearFormat;
            outcome.text = text;
            return outcome;
        }
        for (qsizetype i = 1; i < lines.size(); ++i)
            if (isFenceLine(lines.at(i))) {
                closing = i;
                break;
            }
        if (closing < 0) {
            outcome.kind = Outcome::Kind::unclosed;
            outcome.text = text;
            return outcome;
        }
    }

    for (const QString& key : requiredKeys()) {
        bool present = false;
        for (qsizetype i = 1; i < closing && !present; ++i)
            present = lines.at(i).startsWith(key + u':');
        if (!present)
            outcome.missingKeys.append(key);
    }
    if (outcome.missingKeys.isEmpty()) {
        outcome.kind = Outcome::Kind::complete;
        outcome.text = text;
        return outcome;
    }

    outcome.kind = Outcome::Kind::completed;
    if (fenced) {
        QStringList added;
        for (const QString& key : outcome.missingKeys)
            added.append(lineFor(key, name, date));
        // Each insertion pushes the closing fence down by one. With the fence at index 2 and
        // created and tags missing, they land at 2 and 3 and the fence ends at 4, so the order of
        // requiredKeys() is kept.
        for (qsizetype i = 0; i < added.size(); ++i)
            lines.insert(closing + i, added.at(i));
        outcome.text = lines.join(u'\n');
    } else {
        QString block = QStringLiteral("---\n");
        for (const QString& key : outcome.missingKeys)
            block += lineFor(key, name, date) + u'\n';
        outcome.text = block + QStringLiteral("---\n\n") + text;
    }
    return outcome;
}

} // namespace FrontmatterCheck
