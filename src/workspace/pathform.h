#pragma once

#include <QString>

// Paths of files as the workspace compares them. A vault may be opened through a link
// (a linked "~/Notes", "/home" linking to "/var/home"), and a document by any spelling
// of its path, while the vault's notes carry their canonical paths. Compared in the form
// SafePath::canonicalEntry gives (the folders resolved, the entry itself not), every
// spelling of one file is the same; a path that cannot be resolved stays as written.
namespace PathForm {

QString of(const QString& path);
// Whether the two paths name the same entry.
bool same(const QString& a, const QString& b);
// Whether the two paths name the same file: the same entry, or, where both exist, the
// same file once every link on the way (the entry itself included) is followed. A file
// opened by one spelling and then by another is one document.
bool sameFile(const QString& a, const QString& b);

} // namespace PathForm
