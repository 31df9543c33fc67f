#pragma once

#include <QChar>
#include <QString>
#include <optional>

// The one rule for the name a user or a script gives a new note or folder, or a rename:
// what the quick switcher offers to create, what the vault's file operations accept and
// what a script's MakeNote writes. The name is taken trimmed of white space and line
// breaks, as it is used.
namespace NoteNameRule {

// Characters a name never holds: "/", control characters (line breaks, tabs), line and
// paragraph separators and the invisible marks that reorder text on screen (bidi
// embeddings, overrides and isolates), by which a name could show as another.
bool isRefusedCharacter(QChar c);

// Why the name cannot be used (the text the user sees), or nothing when it can: empty
// (after trimming), "." or "..", a name that begins with "." (a hidden file the vault
// does not show), or one with a refused character.
std::optional<QString> problem(const QString& name);

} // namespace NoteNameRule
