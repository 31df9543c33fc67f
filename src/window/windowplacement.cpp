/*
 * Converts window frames to and from text and decides whether they are usable on given screens.
 * The functions keep no state and move no window: a parsed frame can go to judgeSavedFrame, and
 * its verdict into the log line.
 */
#include "windowplacement.h"

#include <QStringList>
#include <algorithm>

namespace WindowPlacement {

// For example "10 x 20 900 700 5" gives x 10, y 20, width 900, height 700: the "x" is skipped and
// the fifth number ignored.
std::optional<QRectF> parseSavedFrame(const QString& text)
{
    QList<double> numbers;
    for (const QString& piece : text.split(u' ', Qt::SkipEmptyParts)) {
        bool ok = false;
        const double value = piece.toDouble(&ok);
        if (ok)
            numbers.append(value);
    }
    if (numbers.size() < 4)
        return std::nullopt;
    return QRectF(numbers[0], numbers[1], numbers[2], numbers[3]);
}

QString savedFrameText(const QRect& frame)
{
    return QStringLiteral("%1 %2 %3 %4").arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height());
}

SavedFrameVerdict judgeSavedFrame(const QRectF& frame, const QList<QRectF>& screens)
{
    // The union of the screens, grown from the empty rectangle at the origin, so that
    // it always holds the origin.
    double left = 0, top = 0, right = 0, bottom = 0;
    SavedFrameVerdict verdict;
    for (const QRectF& screen : screens) {
        left = std::min(left, screen.left());
        top = std::min(top, screen.top());
        right = std::max(right, screen.right());
        bottom = std::max(bottom, screen.bottom());
        const QRectF overlap = screen.intersected(frame);
        // Each screen is tested alone, so overlaps with two screens do not add up. With no screens
        // onAny stays false and the frame is not kept.
        if (overlap.width() >= 200 && overlap.height() >= 150)
            verdict.onAny = true;
    }
    const bool meetsUnion =
        frame.left() < right && frame.right() > left && frame.top() < bottom && frame.bottom() > top;
    // A frame can overlap enough and still fail: on one 1920 by 1080 screen at the origin, a frame
    // at x 1300, 900 wide, overlaps by 620 but ends at 2200, past the limit of 2120.
    verdict.suspicious = frame.top() < -200 || frame.right() > right + 200 || !meetsUnion;
    return verdict;
}

QString discardLogLine(const QRectF& frame, const SavedFrameVerdict& verdict)
{
    return QStringLiteral("[Quillmere] Discarding offscreen saved window frame: (%1, %2, %3, %4) (onAny=%5 "
                          "suspicious=%6)")
        .arg(frame.x())
        .arg(frame.y())
        .arg(frame.width())
        .arg(frame.height())
        .arg(verdict.onAny ? QStringLiteral("true") : QStringLiteral("false"),
             verdict.suspicious ? QStringLiteral("true") : QStringLiteral("false"));
}

bool isOnScreen(const QRectF& window, const QList<QRectF>& availableScreens)
{
    const double area = window.width() * window.height();
    // Without this an empty window would pass below, as 0 >= 0.
    if (area <= 0)
        return false;
    for (const QRectF& screen : availableScreens) {
        const QRectF overlap = screen.intersected(window);
        // A 900 by 700 window needs 157500 square pixels on a single screen, such as a strip 225
        // wide over its full height.
        if (overlap.width() * overlap.height() >= area * 0.25)
            return true;
    }
    return false;
}

QRect recenteredFrame(const QRectF& mainScreenAvailable)
{
    const QPointF centre = mainScreenAvailable.center();
    // 450 and 350 are half of the size: an available area of 1920 by 1040 at the origin has its
    // centre at (960, 520) and puts the window at (510, 170).
    return QRectF(centre.x() - 450, centre.y() - 350, 900, 700).toRect();
}

} // namespace WindowPlacement
