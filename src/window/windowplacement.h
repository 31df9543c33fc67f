#pragma once

#include <QList>
#include <QRect>
#include <QRectF>
#include <QString>
#include <optional>

// Where windows may lie: pure rules over screen geometries (logical pixels, the
// desktop's coordinates, y growing downwards).
namespace WindowPlacement {

// Saved window geometries live in the key-value store under keys that begin with this
// prefix, as text "x y width height".
inline const QString savedFrameKeyPrefix = QStringLiteral("NSWindow Frame");
// The key under which the main windows keep their last geometry.
inline const QString mainWindowFrameKey = QStringLiteral("NSWindow Frame main");

// The first four numbers of a saved geometry text (pieces that are no number are
// skipped); none when it holds fewer than four.
std::optional<QRectF> parseSavedFrame(const QString& text);
QString savedFrameText(const QRect& frame);

struct SavedFrameVerdict {
    bool onAny = false; // overlaps some screen by at least 200 by 150
    bool suspicious = false; // far off the screens' union, or its top far above it
    bool keep() const { return onAny && !suspicious; }
};
// Judges a saved geometry against the screens' full geometries.
SavedFrameVerdict judgeSavedFrame(const QRectF& frame, const QList<QRectF>& screens);
// The log line for a saved geometry that is dropped.
QString discardLogLine(const QRectF& frame, const SavedFrameVerdict& verdict);

// Whether a window counts as on screen: some screen's available geometry covers at
// least a quarter of its area (a window without area never does).
bool isOnScreen(const QRectF& window, const QList<QRectF>& availableScreens);
// Where an off-screen window goes: 900 by 700, centred on the main screen's available
// geometry.
QRect recenteredFrame(const QRectF& mainScreenAvailable);

} // namespace WindowPlacement
