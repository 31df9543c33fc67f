#pragma once

#include <QString>

// What a find bar asks of the editor of its pane: a query with its options, and for a
// step its direction and the replacement. Counting reads only the query and options.
//
// Inside the program requests travel typed; FindNotifications writes them into the
// user info of the bar's notifications and reads them back.
struct FindRequest {
    enum class Direction {
        next,
        previous,
        // Replaces the selection when it is a match in its place, else steps forwards.
        replace,
        replaceAll,
    };

    // The search text, or the pattern when `regex` is set.
    QString query;
    // The replacement text, or the template when `regex` is set (see
    // ReplacementTemplate).
    QString replacement;
    // Match letter case exactly.
    bool caseSensitive = false;
    // Match only at word boundaries.
    bool wholeWord = false;
    // The query is a regular expression and the replacement a template.
    bool regex = false;
    Direction direction = Direction::next;

    friend bool operator==(const FindRequest&, const FindRequest&) = default;
};
