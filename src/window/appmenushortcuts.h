#pragma once

#include <QChar>
#include <QKeySequence>
#include <QList>
#include <QString>
#include <optional>

// The one table of keyboard shortcuts of the menus (the menu bar and the toolbar's
// format and overflow menus): a command id ("file.save") names a row, which gives the
// key and the modifiers. The Command modifier of every row is Ctrl here and Option is
// Alt.
namespace AppMenuShortcuts {

enum Modifier : unsigned { command = 1, shift = 2, option = 4 };

struct Spec {
    QString commandID;
    QChar key; // a lower-case letter, a digit, or one of "+", "-", ","
    unsigned modifiers = command;
    bool operator==(const Spec&) const = default;
};

// A command id: the menu's group ("file", "workspace", "app" ...), a dot, the item.
QString id(const char* group, const char* name);

// The 32 rows, in their order.
const QList<Spec>& all();
// The row of a command id; none for an id the table lacks.
std::optional<Spec> spec(const QString& commandID);

// The keys of a row as Qt takes them (Command as Ctrl, Option as Alt).
QKeySequence keySequence(const Spec& spec);
// The keys of a command id, plus further keys that answer it: "+" also answers
// Ctrl+= (the unshifted key that carries it on most layouts). Empty for an unknown id.
QList<QKeySequence> keySequences(const QString& commandID);
// The keys of a command id as the menus show them beside the item ("Ctrl+Shift+O");
// empty for an unknown id.
QString shortcutText(const QString& commandID);

} // namespace AppMenuShortcuts
