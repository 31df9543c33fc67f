/*
 * Turns a key press into an editing command by matching the key and its exact modifiers, with
 * nothing answered for other combinations.
 */
#include "textcommand.h"

#include <QKeyEvent>

std::optional<TextCommand> textCommandForKey(const QKeyEvent& event)
{
    // The Enter key of the keypad carries KeypadModifier, which would otherwise fail the
    // comparison with NoModifier.
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
    switch (event.key()) {
    case Qt::Key_Tab:
        if (modifiers == Qt::NoModifier)
            return TextCommand::insertTab;
        if (modifiers == Qt::ShiftModifier)
            return TextCommand::insertBacktab;
        return std::nullopt;
    // Shift-Tab usually arrives as this key with Shift still set.
    case Qt::Key_Backtab:
        if (modifiers == Qt::NoModifier || modifiers == Qt::ShiftModifier)
            return TextCommand::insertBacktab;
        return std::nullopt;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (modifiers == Qt::NoModifier)
            return TextCommand::insertNewline;
        return std::nullopt;
    case Qt::Key_Escape:
        if (modifiers == Qt::NoModifier)
            return TextCommand::cancelOperation;
        return std::nullopt;
    default: return std::nullopt;
    }
}
