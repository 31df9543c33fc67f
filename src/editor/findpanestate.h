#pragma once

#include <QString>

// The state of one editor pane's find bar. The window root keeps one for the single
// editor and one for each pane of the split editor, for the life of the window; the
// bar (FindReplaceBarModel) reads and writes it.
struct FindPaneState {
    // The search text, or the pattern when useRegex is set.
    QString query;
    // The replacement text, or the template when useRegex is set.
    QString replacement;
    // Match letter case exactly.
    bool caseSensitive = false;
    // Match only at word boundaries.
    bool wholeWord = false;
    // The query is a regular expression and the replacement a template.
    bool useRegex = false;
    // The replace row is shown.
    bool showReplaceRow = false;
    // The bar is shown.
    bool visible = false;

    friend bool operator==(const FindPaneState&, const FindPaneState&) = default;
};
