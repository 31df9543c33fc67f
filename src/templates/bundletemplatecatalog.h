#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "bundletemplate.h"

// The templates that ship with the program, and the three operations on a template's
// file. Nothing is cached: every call looks the file up and reads it again.
namespace BundleTemplateCatalog {

// The 26 rows, 13 templates in English and German, in their fixed order.
const QList<BundleTemplate>& templates();

// The row with that id, or nothing.
std::optional<BundleTemplate> byID(const QString& id);

// The folders searched for template files, in order: the program's compiled-in
// resources, then the data folder installed next to the program. In each, the file is
// looked up under "Templates" first, then at the folder's root.
QStringList searchRoots();
// Replaces the searched folders (an empty list restores the defaults). For tests.
void setSearchRoots(const QStringList& roots);

// The full text of the row's file: the first of the candidate files that is a regular
// file and valid UTF-8. Nothing when none is.
std::optional<QString> load(const BundleTemplate& row);

// The front matter of a template text, from lower-cased key to value: the first line
// must be "---"; at most the next 40 lines are examined, up to the closing "---". Lines
// without a key, a colon and a non-empty value are skipped; a later key replaces an
// earlier one. Values are taken as written (quotes stay).
QHash<QString, QString> parseFrontMatter(const QString& text);

// The text of a new document made from the row: the template's text with the "type"
// line of its front matter left out (a body line that starts with "type:" stays), lines
// joined with line feeds. Nothing when load() finds no text.
std::optional<QString> makeDocumentContent(const BundleTemplate& row);

// The text cut into lines: every line break ends a line, a CR LF pair counting as one.
// A text without breaks is one line; an empty text is one empty line.
QStringList splitLines(const QString& text);

} // namespace BundleTemplateCatalog
