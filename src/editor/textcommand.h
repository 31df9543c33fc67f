#pragma once

#include <optional>

class QKeyEvent;

// The text commands of the editing keys. The text view turns these keys into them and
// offers each to its pane's handler (EditingKeys::doCommand) before doing
// anything itself.
enum class TextCommand {
    insertTab, // Tab
    insertBacktab, // Shift-Tab
    insertNewline, // Return or Enter
    cancelOperation, // Escape
};

// The command of a key press; none for other keys, or these keys with Control, Alt or
// Meta (and Return or Escape with Shift).
std::optional<TextCommand> textCommandForKey(const QKeyEvent& event);
