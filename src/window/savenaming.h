#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

struct TemplateDefaults;

// The names and texts the window proposes and writes when it saves.
namespace SaveNaming {

// A file name from the first Markdown heading of a text: the heading line (among the
// first 32 non-empty lines, else the rest of the text taken as one piece) without its
// "#" marks, and of its words the first that keeps at least two letters once every
// character that is no letter is dropped ("# 1. My Report" gives "My", "# Über-Plan"
// gives "ÜberPlan"). None when there is no heading or no such word.
std::optional<QString> filenameSuggestionFromHeadline(const QString& content);

// The longest file name, in bytes, that the common Linux file systems take.
inline constexpr qsizetype maxFileNameBytes = 255;

// The name Save As Template proposes: the title, "_TMPLT" unless it ends so already
// (case-sensitive), then ".md". A name longer than maxFileNameBytes in UTF-8 is made
// to fit: the title is cut after its last whole character that leaves room for
// "_TMPLT.md".
QString templateFileName(const QString& title);

// The text Save As Template writes: a template definition as it stands; any other
// document as the template front matter (type, title, description, author, date,
// version, rights, license, language, unit, category, recommended theme, AI hint
// style) from the template defaults, an empty line, then the content trimmed of white
// space and line breaks at both ends. A line break inside a value becomes a space, so
// that no value can add or end a front-matter line.
//
// A note with a front matter of its own gets one block, not two: its own lines stay as
// they are (its keys, values, comments and line breaks), and each generated key it
// lacks (in any letter case) is added after the opening fence; then an empty line and
// the rest of the note, trimmed.
QString templateFileText(const QString& title, const QString& content, bool isTemplateDefinition,
                         const TemplateDefaults& defaults, const QDateTime& now);

// A front-matter value on one line: every line break (CR LF, CR, LF, and the Unicode
// line and paragraph separators) becomes one space.
QString singleLineValue(const QString& value);

} // namespace SaveNaming
