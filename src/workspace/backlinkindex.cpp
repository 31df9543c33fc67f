#include "backlinkindex.h"

#include <QTextBoundaryFinder>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "documents/documentlink.h"
#include "documents/wikilinks.h"
#include "firstoccurrences.h"
#include "foundation/textrules.h"
#include "vault/canonicalmatch.h"

namespace {

const QString markdownSuffix = QStringLiteral(".md");
const QString pathPrefix = QStringLiteral("path:");

bool holdsLineBreak(QStringView text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return TextRules::isLineBreak(c.unicode()); });
}

// Text made only of code units below U+0300 is already composed (NFC): nothing there
// decomposes or combines.
bool surelyComposed(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x300; });
}

// The lines of a text (cut at every line-break character), found once.
class Lines {
public:
    explicit Lines(QStringView text)
        : m_text(text)
    {
        m_starts.reserve(text.size() / 32 + 2);
        m_starts.push_back(0);
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (TextRules::isLineBreak(text[i].unicode()))
                m_starts.push_back(i + 1);
        }
    }

    // The line that holds the position, with the position where it begins.
    std::pair<qsizetype, QStringView> lineAt(qsizetype position) const
    {
        const auto next = std::upper_bound(m_starts.begin(), m_starts.end(), position);
        const qsizetype start = *(next - 1);
        const qsizetype end = next == m_starts.end() ? m_text.size() : *next - 1;
        return {start, m_text.sliced(start, end - start)};
    }

private:
    QStringView m_text;
    std::vector<qsizetype> m_starts;
};

struct Span {
    qsizetype offset = -1;
    qsizetype length = 0;
};

struct ViewHash {
    size_t operator()(QStringView text) const { return qHash(text, size_t(0)); }
};

// The first link to a target.
using FirstLink = Wikilinks::Span;

// For each target (composedTarget(i) of firsts[i]), where composedText first holds it,
// or -1: a target that holds a line break is on no line, and an empty one is held at
// the start. The work stays linear in the text whatever the number of targets.
template <typename ComposedTarget>
std::vector<qsizetype> firstOccurrences(QStringView text, QStringView composedText,
                                        const std::vector<FirstLink>& firsts, ComposedTarget composedTarget)
{
    std::vector<qsizetype> at(firsts.size(), -1);
    // In a text that composition leaves as it is, every occurrence is a match (no
    // target begins or ends with a line break, so none cuts a CR LF), and each target
    // occurs where its first link names it: a plain search up to there finds the first
    // occurrence. That is quickest when the searches add up to little; a few times the
    // text's length at most.
    if (composedText.data() == text.data()) {
        qsizetype searched = 0;
        for (const FirstLink& first : firsts)
            searched += first.target.data() - text.data() + first.target.size();
        if (searched <= 8 * text.size() + 64 * 1024) {
            for (size_t i = 0; i < firsts.size(); ++i) {
                const QStringView target = firsts[i].target;
                if (target.isEmpty()) {
                    at[i] = 0;
                    continue;
                }
                if (holdsLineBreak(target))
                    continue;
                const qsizetype end = target.data() - text.data() + target.size();
                at[i] = text.first(end).indexOf(target);
            }
            return at;
        }
    }

    // Otherwise one pass of an automaton over the text finds them all. The targets it
    // looks for add up to a bounded length; one past that is left without a line.
    std::unordered_map<QStringView, qsizetype, ViewHash> patternOf; // composed target -> pattern
    QList<QStringView> patterns;
    qsizetype patternUnits = 0;
    for (size_t i = 0; i < firsts.size(); ++i) {
        const QStringView target = composedTarget(i);
        if (target.isEmpty()) {
            at[i] = 0;
            continue;
        }
        if (holdsLineBreak(target) || patternOf.contains(target)
            || patternUnits + target.size() > BacklinkIndex::previewPatternBudget)
            continue;
        patternOf.emplace(target, patterns.size());
        patterns.append(target);
        patternUnits += target.size();
    }
    if (patterns.isEmpty())
        return at;
    FirstOccurrences automaton(patterns);
    const std::vector<qsizetype> found = automaton.in(composedText, [composedText](qsizetype start, qsizetype length) {
        return CanonicalMatch::isMatchAt(composedText, start, length);
    });
    for (size_t i = 0; i < firsts.size(); ++i) {
        if (const auto pattern = patternOf.find(composedTarget(i)); pattern != patternOf.end())
            at[i] = found[size_t(pattern->second)];
    }
    return at;
}

void appendUtf8(QByteArray& out, QStringView text)
{
    if (std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; })) {
        const qsizetype at = out.size();
        out.resize(at + text.size());
        char* target = out.data() + at;
        for (const QChar c : text)
            *target++ = char(c.unicode());
        return;
    }
    out += text.toUtf8();
}

bool isUpperCaseLetter(char32_t c)
{
    const QChar::Category category = QChar::category(c);
    return category == QChar::Letter_Uppercase || category == QChar::Letter_Titlecase;
}

bool isLowerCaseLetter(char32_t c)
{
    return QChar::category(c) == QChar::Letter_Lowercase;
}

char32_t firstScalar(QStringView text)
{
    if (text.isEmpty())
        return 0;
    if (text.size() > 1 && text[0].isHighSurrogate() && text[1].isLowSurrogate())
        return QChar::surrogateToUcs4(text[0], text[1]);
    return text[0].unicode();
}

// The user-perceived characters of text.
QList<QStringView> characters(QStringView text)
{
    QList<QStringView> result;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data(), text.size());
    qsizetype start = 0;
    for (qsizetype end = finder.toNextBoundary(); end > 0; end = finder.toNextBoundary()) {
        result.append(text.sliced(start, end - start));
        start = end;
    }
    return result;
}

// The link key of a text of ASCII characters alone: the general rules, in one pass.
QString asciiLinkKey(QStringView text)
{
    const auto isUpper = [](char16_t c) { return c >= u'A' && c <= u'Z'; };
    const auto isLower = [](char16_t c) { return c >= u'a' && c <= u'z'; };
    QString key(text.size() * 2, Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(key.data());
    qsizetype length = 0;
    bool lastWasHyphen = false;
    const auto separate = [&] {
        if (!lastWasHyphen && length > 0) {
            out[length++] = u'-';
            lastWasHyphen = true;
        }
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (i > 0 && isUpper(c)) {
            const char16_t previous = text[i - 1].unicode();
            if (isLower(previous) || (isUpper(previous) && i + 1 < text.size() && isLower(text[i + 1].unicode())))
                separate(); // the blank put between camel-case words
        }
        if (isUpper(c) || isLower(c) || (c >= u'0' && c <= u'9') || c == u'-') {
            out[length++] = isUpper(c) ? char16_t(c + 0x20) : c;
            lastWasHyphen = c == u'-';
        } else {
            separate();
        }
    }
    while (length > 0 && out[length - 1] == u'-')
        --length;
    key.truncate(length);
    return key;
}

} // namespace

BacklinkIndex::NoteLinks BacklinkIndex::NoteLinks::of(QStringView text)
{
    // The first link of each target, in text order: a later link with the same target
    // can never be the first one of its note to match, so it adds nothing. Targets are
    // told apart as views into the text; a string is made once per distinct target.
    NoteLinks result;
    std::vector<FirstLink> firsts;
    std::unordered_set<QStringView, ViewHash> seen;
    Wikilinks::forEachWikilink(text, [&](const Wikilinks::Span& link) {
        if (seen.contains(link.target))
            return;
        if (qsizetype(firsts.size()) >= maxTargetsPerNote) {
            ++result.targetsLeftOut; // counted once per distinct target
            seen.insert(link.target);
            return;
        }
        seen.insert(link.target);
        firsts.push_back(link);
    });
    if (firsts.empty())
        return result;

    QString composedCopy;
    QStringView composedText = text;
    if (!surelyComposed(text)) {
        composedCopy = text.toString().normalized(QString::NormalizationForm_C);
        composedText = composedCopy;
    }

    // The composed form of each target, and where the text first holds it.
    QList<QString> composedTargets;
    composedTargets.reserve(qsizetype(firsts.size()));
    for (const FirstLink& first : firsts)
        composedTargets.append(surelyComposed(first.target)
                                   ? QString()
                                   : first.target.toString().normalized(QString::NormalizationForm_C));
    const auto composedTarget = [&](size_t i) -> QStringView {
        return composedTargets[qsizetype(i)].isNull() ? firsts[i].target : QStringView(composedTargets[qsizetype(i)]);
    };
    const std::vector<qsizetype> occurrences = firstOccurrences(text, composedText, firsts, composedTarget);

    const Lines lines(composedText);
    QHash<qsizetype, Span> lineAt; // start of a line in composedText -> its copy
    result.links.reserve(qsizetype(firsts.size()));
    result.previewText.reserve(std::min<qsizetype>(composedText.size(), qsizetype(firsts.size()) * 96));
    for (size_t i = 0; i < firsts.size(); ++i) {
        const FirstLink& first = firsts[i];
        IndexedLink indexed;
        indexed.target = first.target.toString();
        if (first.alias)
            indexed.alias = first.alias->toString();
        indexed.location = first.location;

        if (const qsizetype at = occurrences[i]; at >= 0) {
            const auto [start, line] = lines.lineAt(at);
            auto copied = lineAt.constFind(start);
            if (copied == lineAt.cend()) {
                const qsizetype offset = result.previewText.size();
                appendUtf8(result.previewText, TextRules::trimmedView(line, TextRules::TrimSet::WhitespaceAndNewlines));
                copied = lineAt.insert(start, Span{offset, result.previewText.size() - offset});
            }
            indexed.previewOffset = copied->offset;
            indexed.previewLength = copied->length;
        }
        indexed.foldedTarget = CanonicalMatch::folded(indexed.target);
        indexed.linkKey = linkKey(indexed.target);
        indexed.foldedTargetHash = keyHash(indexed.foldedTarget);
        indexed.linkKeyHash = keyHash(indexed.linkKey);
        result.links.append(std::move(indexed));
    }
    result.previewText.squeeze();
    return result;
}

QString BacklinkIndex::NoteLinks::idOf(const IndexedLink& link)
{
    return DocumentLink::makeId(link.target, link.alias, link.location);
}

std::optional<QString> BacklinkIndex::NoteLinks::previewOf(const IndexedLink& link) const
{
    if (link.previewOffset < 0)
        return std::nullopt;
    return QString::fromUtf8(previewText.constData() + link.previewOffset, link.previewLength);
}

bool BacklinkIndex::matches(const IndexedLink& link, const QSet<QString>& targets)
{
    return targets.contains(link.foldedTarget) || targets.contains(link.foldedTarget + markdownSuffix)
        || targets.contains(pathPrefix + link.foldedTarget) || targets.contains(link.linkKey)
        || targets.contains(link.linkKey + markdownSuffix);
}

BacklinkItem BacklinkIndex::item(const VaultNoteRef& source, const NoteLinks& links, const IndexedLink& link)
{
    return BacklinkItem{source.noteId + u'-' + NoteLinks::idOf(link), source,
                        links.previewOf(link).value_or(source.relativePath), link.alias};
}

size_t BacklinkIndex::keyHash(QStringView key)
{
    return qHash(key, size_t(0));
}

BacklinkIndex::BacklinkIndex(QList<VaultNoteRef> notes, QList<std::shared_ptr<const NoteLinks>> links)
    : m_notes(std::move(notes))
    , m_links(std::move(links))
{
    m_links.resize(m_notes.size());
    // The two lists are independent: one is made on another thread meanwhile.
    QFuture<void> keys = QtConcurrent::run([this] { fill(m_byLinkKey, &IndexedLink::linkKeyHash); });
    fill(m_byFoldedTarget, &IndexedLink::foldedTargetHash);
    keys.waitForFinished();
}

void BacklinkIndex::fill(KeyIndex& index, size_t IndexedLink::*hash) const
{
    qsizetype total = 0;
    for (const auto& noteLinks : m_links)
        total += noteLinks ? noteLinks->links.size() : 0;
    index.reserve(size_t(total));
    for (qsizetype note = 0; note < m_links.size(); ++note) {
        if (!m_links[note])
            continue;
        const QList<IndexedLink>& noteLinks = m_links[note]->links;
        for (qsizetype link = 0; link < noteLinks.size(); ++link)
            index.push_back({noteLinks[link].*hash, qint32(note), qint32(link)});
    }
    std::sort(index.begin(), index.end());
}

void BacklinkIndex::collect(const KeyIndex& index, QString IndexedLink::*member, const QString& key,
                            QHash<qint32, qint32>& firstLink) const
{
    const Slot probe{keyHash(key), 0, 0};
    const auto [begin, end] = std::equal_range(index.begin(), index.end(), probe);
    for (auto slot = begin; slot != end; ++slot) {
        if (m_links[slot->note]->links[slot->link].*member != key)
            continue; // another key with the same hash
        auto known = firstLink.find(slot->note);
        if (known == firstLink.end())
            firstLink.insert(slot->note, slot->link);
        else if (slot->link < *known)
            *known = slot->link;
    }
}

QList<BacklinkItem> BacklinkIndex::backlinks(const QSet<QString>& targets,
                                             const std::optional<QString>& excludedPath) const
{
    // Each test of matches() turned around: which folded targets and link keys would
    // make a link match one of the targets.
    QHash<qint32, qint32> firstLink;
    for (const QString& target : targets) {
        collect(m_byFoldedTarget, &IndexedLink::foldedTarget, target, firstLink);
        collect(m_byLinkKey, &IndexedLink::linkKey, target, firstLink);
        if (target.endsWith(markdownSuffix)) {
            const QString name = target.chopped(markdownSuffix.size());
            collect(m_byFoldedTarget, &IndexedLink::foldedTarget, name, firstLink);
            collect(m_byLinkKey, &IndexedLink::linkKey, name, firstLink);
        }
        if (target.startsWith(pathPrefix))
            collect(m_byFoldedTarget, &IndexedLink::foldedTarget, target.sliced(pathPrefix.size()), firstLink);
    }
    QList<qint32> notes = firstLink.keys();
    std::sort(notes.begin(), notes.end());
    QList<BacklinkItem> items;
    items.reserve(notes.size());
    for (const qint32 note : notes) {
        const VaultNoteRef& source = m_notes[note];
        if (excludedPath && *excludedPath == source.absolutePath)
            continue;
        const NoteLinks& noteLinks = *m_links[note];
        items.append(item(source, noteLinks, noteLinks.links[firstLink.value(note)]));
    }
    return items;
}

QString BacklinkIndex::linkKey(QStringView input)
{
    if (std::all_of(input.begin(), input.end(), [](QChar c) { return c.unicode() < 0x80; }))
        return asciiLinkKey(input);
    const QString text = input.toString().normalized(QString::NormalizationForm_C);
    // Below U+0300 every code unit is a character of its own.
    const bool plain = std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x300; });
    const QList<QStringView> clusters = plain ? QList<QStringView>() : characters(text);
    const qsizetype count = plain ? text.size() : clusters.size();
    const auto character = [&](qsizetype i) { return plain ? QStringView(text).sliced(i, 1) : clusters[i]; };

    // Camel-case words apart, judged by the first scalar of each character.
    QString words;
    words.reserve(text.size() + 8);
    for (qsizetype i = 0; i < count; ++i) {
        if (i > 0 && isUpperCaseLetter(firstScalar(character(i)))) {
            const char32_t previous = firstScalar(character(i - 1));
            const bool nextIsLower = i + 1 < count && isLowerCaseLetter(firstScalar(character(i + 1)));
            if (isLowerCaseLetter(previous) || (isUpperCaseLetter(previous) && nextIsLower))
                words += u' ';
        }
        words += character(i);
    }

    // Lower-case letters, digits and "-" stay; every run of anything else becomes one
    // "-", except at the start.
    const QString lowered = words.toLower();
    QString key;
    key.reserve(lowered.size());
    bool lastWasHyphen = false;
    for (qsizetype i = 0; i < lowered.size(); ++i) {
        char32_t c = lowered[i].unicode();
        const bool pair = QChar::isHighSurrogate(c) && i + 1 < lowered.size() && lowered[i + 1].isLowSurrogate();
        if (pair)
            c = QChar::surrogateToUcs4(lowered[i], lowered[i + 1]);
        const bool allowed = c == U'-'
            || (c < 0x80 ? (c >= U'a' && c <= U'z') || (c >= U'0' && c <= U'9')
                         : isLowerCaseLetter(c) || QChar::category(c) == QChar::Number_DecimalDigit);
        if (allowed) {
            key += lowered[i];
            if (pair)
                key += lowered[i + 1];
            lastWasHyphen = c == U'-';
        } else if (!lastWasHyphen && !key.isEmpty()) {
            key += u'-';
            lastWasHyphen = true;
        }
        if (pair)
            ++i;
    }
    while (key.endsWith(u'-'))
        key.chop(1);
    return key;
}
