/*
 * Turns a command id into the keys that trigger it, by way of one static table. spec finds the
 * row, and keySequence translates its modifier bits and, through qtKey, its character into Qt's
 * values. keySequences and shortcutText both build on these two, so what a menu shows and what it
 * answers to come from the same row.
 */
#include "appmenushortcuts.h"

namespace AppMenuShortcuts {

QString id(const char* group, const char* name)
{
    return QString::fromLatin1(group) + u'.' + QString::fromLatin1(name);
}

namespace {

Spec row(const char* group, const char* name, char key, unsigned modifiers)
{
    return Spec{id(group, name), QChar::fromLatin1(key), modifiers};
}

int qtKey(QChar key)
{
    switch (key.unicode()) {
    case u'+': return Qt::Key_Plus;
    case u'-': return Qt::Key_Minus;
    case u',': return Qt::Key_Comma;
    default: break;
    }
    // Qt's digit keys follow one another: '3' gives Key_0 + 3, which is Key_3.
    if (key.isDigit())
        return Qt::Key_0 + key.digitValue();
    // Whatever is left is taken for a letter from a to z, without a check: 's' lies 18 after 'a',
    // and Key_A + 18 is Key_S. A new punctuation key needs a case of its own above, or it ends up
    // as an unrelated key.
    return Qt::Key_A + (key.toLower().unicode() - u'a');
}

} // namespace

const QList<Spec>& all()
{
    // Built on the first call and shared by reference from then on. No two rows have the same id
    // or the same key with the same modifiers, and a new row must keep to that: spec stops at the
    // first matching id, and two items with equal keys would compete for them.
    static const QList<Spec> table = {
        row("file", "new_document", 'n', command),
        row("file", "new_window", 'n', command | shift),
        row("file", "new_template", 'n', command | option),
        row("file", "open", 'o', command),
        row("file", "open_folder_as_vault", 'o', command | shift),
        row("file", "browse_templates", 't', command | shift),
        row("file", "save", 's', command),
        row("file", "save_as", 's', command | shift),
        row("file", "save_as_template", 's', command | shift | option),
        row("file", "close_tab", 'w', command),
        row("file", "close_window", 'w', command | shift),
        row("workspace", "quick_switcher", 'k', command),
        row("workspace", "global_search", 'f', command | shift),
        row("workspace", "command_palette", 'p', command),
        row("actions", "palette", 'a', command | shift),
        row("actions", "browse_skills", 'k', command | shift),
        row("export", "html", 'e', command),
        row("format", "bold", 'b', command),
        row("format", "italic", 'i', command),
        row("format", "code", 'c', command | shift),
        row("format", "heading1", '1', command),
        row("format", "heading2", '2', command),
        row("format", "heading3", '3', command),
        row("view", "toggle_sidebar", 's', command | option),
        row("view", "toggle_inspector", 'i', command | option),
        row("view", "text_bigger", '+', command),
        row("view", "text_smaller", '-', command),
        row("view", "text_reset", '0', command),
        row("find", "find", 'f', command),
        row("find", "replace", 'f', command | option),
        row("find", "jump_to_line", 'l', command),
        row("app", "settings", ',', command),
    };
    return table;
}

std::optional<Spec> spec(const QString& commandID)
{
    for (const Spec& s : all())
        if (s.commandID == commandID)
            return s;
    return std::nullopt;
}

QKeySequence keySequence(const Spec& spec)
{
    // Starts with no modifier and adds one for each bit set: "file.save_as" has command | shift, 1
    // | 2 = 3, and becomes Ctrl+Shift+S.
    Qt::KeyboardModifiers modifiers;
    if (spec.modifiers & command)
        modifiers |= Qt::ControlModifier;
    if (spec.modifiers & shift)
        modifiers |= Qt::ShiftModifier;
    if (spec.modifiers & option)
        modifiers |= Qt::AltModifier;
    return QKeySequence(QKeyCombination(modifiers, Qt::Key(qtKey(spec.key))));
}

QList<QKeySequence> keySequences(const QString& commandID)
{
    const std::optional<Spec> found = spec(commandID);
    if (!found)
        return {};
    QList<QKeySequence> keys{keySequence(*found)};
    // "view.text_bigger" thus yields two sequences, Ctrl++ and then Ctrl+=. The row's own keys
    // stay first, and the second sequence takes over its Shift and Alt.
    if (found->key == u'+') {
        Qt::KeyboardModifiers modifiers = Qt::ControlModifier;
        if (found->modifiers & shift)
            modifiers |= Qt::ShiftModifier;
        if (found->modifiers & option)
            modifiers |= Qt::AltModifier;
        keys.append(QKeySequence(QKeyCombination(modifiers, Qt::Key_Equal)));
    }
    return keys;
}

QString shortcutText(const QString& commandID)
{
    const std::optional<Spec> found = spec(commandID);
    // Only the row's own keys are shown; the further Ctrl+= of "+" is left out. NativeText writes
    // the names as the platform does.
    return found ? keySequence(*found).toString(QKeySequence::NativeText) : QString();
}

} // namespace AppMenuShortcuts
