#pragma once

#include <QString>
#include <QVariantMap>
#include <optional>

#include "findrequest.h"

// The four CommandBus notifications between a find bar and the editor of its pane, and
// the one place where their user info is written and read. Menus and other windows
// post the same notifications, so names, keys and values stay as they are here; inside
// the program a step or a count travels as a FindRequest.
//
// Every notification names a column ("single" for the single editor, "left" or "right"
// for the panes of the split editor). Each window has panes of these names, so a bar
// also names its pane's text view as the object: only that editor acts, and its answer
// carries it back as the object, so only that bar takes it. A notification without an
// object reaches the editors of its column in every window:
// - "findReplaceQuery", bar to editor, one step: "column", "query", "replacement",
//   "caseSensitive", "wholeWord", "regex" and "direction" ("next", "prev", "replace" or
//   "replaceAll"; any other text counts as "next");
// - "requestFindMatchCount", bar to editor, a count: "column", "query",
//   "caseSensitive", "wholeWord" and "regex";
// - "findMatchCount", editor to bar, the answer to either: "column" and "count" (an
//   integer);
// - "clearFindHighlights", bar to editor: "column".
// A missing option counts as false and a missing replacement as empty; a value of
// another kind counts as missing and is logged.
//
// "openFindBar" (the Find and Find and Replace commands) asks the pane that has the
// editor's attention to show its bar: the pane whose text view is the notification's
// object, or without one the pane of EditorTextView::activeEditor(). "showReplace" (a
// flag) shows or hides the replace row; without it the row stays as it is.
// Main thread only.
class FindNotifications {
public:
    FindNotifications() = delete;

    static inline const QString findReplaceQuery = QStringLiteral("findReplaceQuery");
    static inline const QString requestFindMatchCount = QStringLiteral("requestFindMatchCount");
    static inline const QString findMatchCount = QStringLiteral("findMatchCount");
    static inline const QString clearFindHighlights = QStringLiteral("clearFindHighlights");
    static inline const QString openFindBar = QStringLiteral("openFindBar");

    // The direction names of "findReplaceQuery".
    static QString directionName(FindRequest::Direction direction);
    static FindRequest::Direction direction(const QString& name);

    // --- The bar's side ---------------------------------------------------------------

    // `editor` is the text view of the bar's pane, null for every editor of the column.
    static void postStep(const QString& column, const FindRequest& request, QObject* editor = nullptr);
    // The query and options of the request; its direction and replacement are not sent.
    static void postCountRequest(const QString& column, const FindRequest& request, QObject* editor = nullptr);
    static void postClearHighlights(const QString& column, QObject* editor = nullptr);
    // The count that a "findMatchCount" gives a column: none when it names another
    // column (or none) or carries no integer count.
    static std::optional<qint64> matchCount(const QVariantMap& userInfo, const QString& column);
    // Whether a notification's object lets the editor `own` act, or lets a bar whose
    // pane's editor is `own` take an answer: no object, or that editor. A null `own`
    // (a bar that names no editor) takes any.
    static bool addresses(const QObject* object, const QObject* own);

    // --- The editor's side ------------------------------------------------------------

    // The column a notification names; none when it names none (it then reaches every
    // pane).
    static std::optional<QString> column(const QVariantMap& userInfo, const QString& notification);
    // The step of a "findReplaceQuery": none unless the query is a non-empty text and
    // the direction a text.
    static std::optional<FindRequest> stepRequest(const QVariantMap& userInfo);
    // The query and options of a "requestFindMatchCount": none unless the query is a
    // text (it may be empty).
    static std::optional<FindRequest> countRequest(const QVariantMap& userInfo);
    // `editor` is the answering text view, the object of the answer.
    static void postMatchCount(const QString& column, qint64 count, QObject* editor = nullptr);

    // --- Opening a bar ----------------------------------------------------------------

    // `target` is the text view of the pane to open, or null for the active editor's.
    static void postOpenFindBar(QObject* target, std::optional<bool> showReplace);
    // The "showReplace" of an "openFindBar": none when missing or not a flag.
    static std::optional<bool> showReplace(const QVariantMap& userInfo);
};
