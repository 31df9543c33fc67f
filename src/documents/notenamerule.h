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

// Characters a wikilink cannot hold in the name it links to: "#" begins a heading, "^" a
// block, "|" an alias, and "[" and "]" end or break the link. A note or folder named
// with one could never be linked to by its name or path.
bool isLinkCharacter(QChar c);

// Why the name cannot be used (the text the user sees), or nothing when it can: empty
// (after trimming), "." or "..", a name that begins with "." (a hidden file the vault
// does not show), one with a refused character, or one with a character a link cannot
// hold.
std::optional<QString> problem(const QString& name);

// The same without the link characters: whether the name can be a file's or folder's
// name in the vault at all (an existing folder a new note goes into).
std::optional<QString> fileNameProblem(const QString& name);

} // namespace NoteNameRule
