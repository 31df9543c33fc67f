#include "isolatedtext.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QStringList>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <algorithm>

namespace IsolatedText {

namespace {

QChar opening(Qt::LayoutDirection direction)
{
    if (direction == Qt::LayoutDirectionAuto)
        direction = QGuiApplication::layoutDirection();
    return direction == Qt::RightToLeft ? rightToLeftIsolate : leftToRightIsolate;
}

} // namespace

namespace {

// Where the name's extension (its dot included) begins: a short run of ASCII letters
// and digits after the last dot that is not the first character; the name's size when
// it has none.
qsizetype extensionStart(QStringView name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    const bool extension = dot > 0 && name.size() - dot - 1 >= 1 && name.size() - dot - 1 <= 8
                           && std::all_of(name.cbegin() + dot + 1, name.cend(), [](QChar c) {
                                  return c.unicode() < 0x80 && c.isLetterOrNumber();
                              });
    return extension ? dot : name.size();
}

// The words of a name read in their own direction (an Arabic name with a Latin word in
// it stays an Arabic name); its extension follows them in the interface's.
QString isolated(QStringView stem, QStringView extension, QChar open)
{
    QString shown;
    shown.reserve(stem.size() + extension.size() + 4);
    shown += open;
    shown += firstStrongIsolate;
    shown += stem;
    shown += popDirectionalIsolate;
    shown += extension;
    shown += popDirectionalIsolate;
    return shown;
}

bool opensIsolate(QChar c)
{
    return c == leftToRightIsolate || c == rightToLeftIsolate || c == firstStrongIsolate;
}

// The isolate a first-strong isolate at `at` in `text` amounts to: right-to-left when
// the first strong letter it holds (outside isolates inside it) is one, else
// left-to-right.
QChar resolvedIsolate(const QString& text, qsizetype at)
{
    int depth = 0;
    for (qsizetype i = at + 1; i < text.size(); ++i) {
        const QChar c = text[i];
        if (opensIsolate(c)) {
            ++depth;
        } else if (c == popDirectionalIsolate) {
            if (depth == 0)
                break;
            --depth;
        } else if (depth == 0) {
            const QChar::Direction direction = c.direction();
            if (direction == QChar::DirR || direction == QChar::DirAL)
                return rightToLeftIsolate;
            if (direction == QChar::DirL)
                return leftToRightIsolate;
        }
    }
    return leftToRightIsolate;
}

// The grapheme boundaries of the text after its start, up to `limit` code units (and
// the boundary at or after it): where a name may be cut.
QList<qsizetype> cutPlaces(const QString& text, qsizetype limit)
{
    QList<qsizetype> places;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype at = finder.toNextBoundary(); at > 0; at = finder.toNextBoundary()) {
        places << at;
        if (at >= limit)
            break;
    }
    return places;
}

// The places among `places` that lie between two words: at a word boundary, and not
// between two letters (or marks) of one word. A cut there never leaves half a word, whose
// letters would take other shapes (Arabic) or read as another word.
QList<qsizetype> wordCutPlaces(const QString& text, const QList<qsizetype>& places)
{
    QList<qsizetype> between;
    QTextBoundaryFinder words(QTextBoundaryFinder::Word, text);
    for (const qsizetype at : places) {
        if (at >= text.size()) {
            between << at;
            continue;
        }
        words.setPosition(at);
        if (words.isAtBoundary())
            between << at;
    }
    return between;
}

// The longest of `places` whose cut text fits `width` by `fits`, searched among the
// places between words first and, when not even the first word fits, among all.
// -1 when none fits.
template <class Fits>
qsizetype widestFittingCut(const QString& text, const QList<qsizetype>& places, Fits fits)
{
    const auto widest = [&](const QList<qsizetype>& candidates) -> qsizetype {
        qsizetype low = 0;
        qsizetype high = candidates.size() - 1;
        qsizetype best = -1;
        while (low <= high) {
            const qsizetype middle = (low + high) / 2;
            if (fits(candidates[middle])) {
                best = candidates[middle];
                low = middle + 1;
            } else {
                high = middle - 1;
            }
        }
        return best;
    };
    const qsizetype atWord = widest(wordCutPlaces(text, places));
    return atWord > 0 ? atWord : widest(places);
}

// The text cut at its end to fit `width`, between words where a word fits, with an
// ellipsis where the cut is (white space before it dropped); the text itself when it
// fits; the ellipsis alone, or nothing, when not even a letter fits.
QString elidedAtWords(const QString& text, const QFontMetrics& metrics, int width)
{
    if (metrics.horizontalAdvance(text) <= width)
        return text;
    const auto cutAt = [&](qsizetype kept) {
        QString words = text.first(kept);
        while (!words.isEmpty() && words.back().isSpace())
            words.chop(1);
        return words + ellipsis;
    };
    const QList<qsizetype> places = cutPlaces(text, 2 * qsizetype(std::max(width, 0)) + 8);
    const qsizetype cut =
        widestFittingCut(text, places, [&](qsizetype at) { return metrics.horizontalAdvance(cutAt(at)) <= width; });
    if (cut > 0)
        return cutAt(cut);
    return metrics.horizontalAdvance(ellipsis) <= width ? QString(ellipsis) : QString();
}

} // namespace

QString elided(const QString& text, const QFontMetrics& metrics, int width)
{
    return elidedAtWords(text, metrics, width);
}

QString plain(const QString& text)
{
    QString kept = text;
    kept.removeIf([](QChar c) {
        const char16_t u = c.unicode();
        return (u >= leftToRightIsolate.unicode() && u <= popDirectionalIsolate.unicode()) || c == leftToRightMark
            || c == rightToLeftMark || c == arabicLetterMark;
    });
    return kept;
}

QString name(const QString& name, Qt::LayoutDirection direction)
{
    if (name.isEmpty())
        return name;
    const qsizetype stemEnd = extensionStart(name);
    return isolated(QStringView(name).first(stemEnd), QStringView(name).sliced(stemEnd), opening(direction));
}

QString sentence(const QString& text, Qt::LayoutDirection direction)
{
    if (direction == Qt::LayoutDirectionAuto)
        direction = QGuiApplication::layoutDirection();
    const QChar mark = direction == Qt::RightToLeft ? rightToLeftMark : leftToRightMark;
    if (text.startsWith(mark))
        return text;
    return mark + text;
}

QString elidedName(const QString& name, const QFontMetrics& metrics, int width, Qt::LayoutDirection direction)
{
    if (name.isEmpty())
        return name;
    const QChar open = opening(direction);
    const qsizetype stemEnd = extensionStart(name);
    const QString stem = name.first(stemEnd);
    const QStringView extension = QStringView(name).sliced(stemEnd);
    // No character is narrower than a pixel, bar marks on another: a name of megabytes
    // is not measured whole.
    const QList<qsizetype> places = cutPlaces(stem, 2 * qsizetype(std::max(width, 0)) + 8);
    if (places.isEmpty() || places.last() == stem.size()) {
        const QString whole = isolated(stem, extension, open);
        if (metrics.horizontalAdvance(whole) <= width)
            return whole;
    }
    const auto cutAt = [&](qsizetype kept) {
        QString words = stem.first(kept);
        while (!words.isEmpty() && words.back().isSpace())
            words.chop(1);
        return isolated(words + ellipsis, extension, open);
    };
    // The most of the name's words that fit with the ellipsis (at least none of them),
    // cut between words unless not even the first one fits.
    const qsizetype cut =
        widestFittingCut(stem, places, [&](qsizetype at) { return metrics.horizontalAdvance(cutAt(at)) <= width; });
    return cutAt(std::max<qsizetype>(cut, 0));
}

QString path(const QString& path, Qt::LayoutDirection direction)
{
    if (path.isEmpty())
        return path;
    const QChar open = opening(direction);
    QString shown;
    shown.reserve(path.size() + 2 * (path.count(u'/') + 2));
    shown += open;
    qsizetype start = 0;
    while (true) {
        const qsizetype slash = path.indexOf(u'/', start);
        const QStringView part = QStringView(path).sliced(start, (slash < 0 ? path.size() : slash) - start);
        if (!part.isEmpty())
            shown += IsolatedText::name(part.toString(), direction);
        if (slash < 0)
            break;
        shown += u'/';
        start = slash + 1;
    }
    shown += popDirectionalIsolate;
    return shown;
}

namespace {

// The path as path() shows it, with where each of its names begins and ends (the
// separator after it included) in the text shown.
struct ShownPath {
    QString text;
    QList<std::pair<qsizetype, qsizetype>> pieces;
};

ShownPath shownPath(const QList<QStringView>& parts, QChar open, qsizetype ellipsisPart = -1)
{
    ShownPath shown;
    shown.text += open;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const qsizetype start = shown.text.size();
        if (i == ellipsisPart)
            shown.text += isolated(QStringView(&ellipsis, 1), QStringView(), open);
        else if (!parts[i].isEmpty())
            shown.text += name(parts[i].toString(), open == rightToLeftIsolate ? Qt::RightToLeft : Qt::LeftToRight);
        if (i + 1 < parts.size())
            shown.text += u'/';
        shown.pieces.append({start, shown.text.size()});
    }
    shown.text += popDirectionalIsolate;
    return shown;
}

} // namespace

QString elidedPath(const QString& path, const QFontMetrics& metrics, int width, Qt::LayoutDirection direction)
{
    if (path.isEmpty())
        return path;
    const QChar open = opening(direction);
    const Qt::LayoutDirection resolved = open == rightToLeftIsolate ? Qt::RightToLeft : Qt::LeftToRight;
    const QList<QStringView> parts = QStringView(path).split(u'/');
    const auto fits = [&](const QString& text) { return metrics.horizontalAdvance(text) <= width; };
    // A path of megabytes is not laid out whole to find it does not fit.
    if (path.size() <= 2 * qsizetype(std::max(width, 0)) + 8) {
        const QString whole = IsolatedText::path(path, direction);
        if (fits(whole))
            return whole;
    }
    // The first folder, an ellipsis for the folders after it, and as many of the last
    // ones as fit.
    const qsizetype last = parts.size() - 1;
    for (qsizetype from = 2; from <= last; ++from) {
        QList<QStringView> kept{parts.first(), QStringView()};
        kept.append(parts.mid(from));
        const QString shown = shownPath(kept, open, 1).text;
        if (fits(shown))
            return shown;
    }
    // An ellipsis for all the folders, and the last name elided to the room left.
    if (last == 0)
        return elidedName(path, metrics, width, direction);
    QString leading = shownPath({QStringView(), QStringView()}, open, 0).text;
    leading.chop(1); // the path's own close follows its name
    const int room = width - metrics.horizontalAdvance(leading);
    return leading + elidedName(parts[last].toString(), metrics, room, resolved) + popDirectionalIsolate;
}

QStringList balancedLines(const QStringList& lines)
{
    QStringList balanced;
    balanced.reserve(lines.size());
    // A first-strong isolate takes its direction from the first letter of all it holds.
    // Opened again on a later line it would look at that line's first letter instead,
    // and a name whose second line starts with a Hebrew word would read backwards
    // there: it is opened again in the direction it took where it began.
    const QString whole = lines.join(QString());
    qsizetype at = 0;
    QString open;
    for (const QString& line : lines) {
        QString shown = open + line;
        for (const QChar c : line) {
            if (opensIsolate(c))
                open += c == firstStrongIsolate ? resolvedIsolate(whole, at) : c;
            else if (c == popDirectionalIsolate && !open.isEmpty())
                open.chop(1);
            ++at;
        }
        shown += QString(open.size(), popDirectionalIsolate);
        balanced << shown;
    }
    return balanced;
}

QStringList nameLines(const QStringList& lines, Qt::LayoutDirection direction)
{
    const QChar own = resolvedIsolate(firstStrongIsolate + lines.join(QString()), 0);
    QStringList shown;
    shown.reserve(lines.size());
    for (const QString& line : lines) {
        QString isolatedLine = name(line, direction);
        if (isolatedLine.size() > 1 && isolatedLine[1] == firstStrongIsolate)
            isolatedLine[1] = own;
        shown << isolatedLine;
    }
    return shown;
}

QStringList pathLines(const QString& path, const QFont& font, int width, int maximumLines,
                      Qt::LayoutDirection direction)
{
    if (path.isEmpty() || width <= 0)
        return {};
    maximumLines = std::max(1, maximumLines);
    const QFontMetrics metrics(font);
    // Only what the lines can show is laid out: a path of megabytes is cut first.
    const qsizetype shownLimit = qsizetype(maximumLines) * (2 * qsizetype(width) + 8) + 1;
    const bool cut = path.size() > shownLimit;
    const QString laid = cut ? path.first(shownLimit) : path;
    const ShownPath shown = shownPath(QStringView(laid).split(u'/'), opening(direction));
    const QString& text = shown.text;
    const auto widthOf = [&](qsizetype start, qsizetype end) {
        return metrics.horizontalAdvance(QStringView(text).sliced(start, end - start).toString());
    };
    // Where each line begins in the text shown.
    QList<qsizetype> starts{0};
    for (const auto& [pieceStart, pieceEnd] : shown.pieces) {
        // The path's own close belongs to its last line.
        const qsizetype end = pieceEnd == shown.pieces.last().second ? text.size() : pieceEnd;
        if (widthOf(starts.last(), end) <= width)
            continue;
        // The name starts a line of its own when it fits on one.
        if (starts.last() < pieceStart && widthOf(pieceStart, end) <= width) {
            starts << pieceStart;
            continue;
        }
        // One wider than a line goes on after the names before it when its first word
        // fits there, and breaks inside, at its spaces where it can.
        const qsizetype space = text.indexOf(u' ', pieceStart);
        const qsizetype firstWordEnd = space < 0 || space >= end ? end : space + 1;
        if (starts.last() < pieceStart && widthOf(starts.last(), firstWordEnd) > width)
            starts << pieceStart;
        const int used = starts.last() < pieceStart ? widthOf(starts.last(), pieceStart) : 0;
        QTextLayout layout(text.sliced(pieceStart, end - pieceStart), font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(line.lineNumber() == 0 ? std::max(1, width - used) : width);
            if (line.textStart() > 0)
                starts << pieceStart + line.textStart();
        }
        layout.endLayout();
    }
    QStringList lines;
    for (qsizetype i = 0; i < starts.size() && i < maximumLines; ++i) {
        const qsizetype end = i + 1 < starts.size() ? starts[i + 1] : text.size();
        lines << text.sliced(starts[i], end - starts[i]);
    }
    if (starts.size() > maximumLines || cut) {
        // The last line shown takes the rest, cut with an ellipsis: before the note's
        // extension, which stays, when the path is there to its end.
        QString rest = text.sliced(starts[lines.size() - 1]);
        const QStringView lastName = QStringView(laid).sliced(laid.lastIndexOf(u'/') + 1);
        const QStringView extension = lastName.sliced(extensionStart(lastName));
        const QString tail = popDirectionalIsolate + extension.toString() + popDirectionalIsolate + popDirectionalIsolate;
        QString shortened;
        if (!cut && !extension.isEmpty() && rest.endsWith(tail)) {
            shortened = elidedAtWords(rest.chopped(tail.size()), metrics, width - metrics.horizontalAdvance(tail));
            // Only a cut inside the note's name keeps its extension: one in a folder
            // before it ends the line.
            const qsizetype nameStart = shown.pieces.last().first - starts[lines.size() - 1];
            const auto visible = [](QStringView text) {
                return std::count_if(text.cbegin(), text.cend(), [](QChar c) {
                    return !opensIsolate(c) && c != popDirectionalIsolate && c != ellipsis && c.unicode() != 0x200D;
                });
            };
            if (shortened.isEmpty() || (nameStart > 0 && visible(shortened) <= visible(QStringView(rest).first(nameStart))))
                shortened.clear();
            else
                shortened += tail;
        }
        if (shortened.isEmpty()) {
            if (starts.size() <= maximumLines)
                rest += ellipsis;
            shortened = elidedAtWords(rest, metrics, width);
        }
        lines.last() = shortened;
    }
    return balancedLines(lines);
}

} // namespace IsolatedText
