#pragma once

#include <QString>

// A vault made of real documentation in several languages: a folder that holds one
// folder per language code (ar, he, ja, ...), each with the Markdown files of a docs
// site below it, as bench/data/web-dev-for-beginners does. Every note is named by its
// own title (its first "# " heading) and every folder by the title its README gives it,
// or else by the text of the link that leads to it, so that note and folder names are
// in the language's own script; each language's folder is named in its own script too.
// Markdown links between the files become wikilinks: a link to a file of the set names
// its note (by title when the note lies in the same folder, else by its path from the
// vault's top, and with the heading when the link names one), a link to a file the set
// does not hold becomes a link by its text (a note not yet written); links to the web
// stay as they are.
//
// The notes are copied until the vault holds `notes` of them: copy k goes into the
// top folder "k / 10" (three digits) and its notes carry " k%10" after their titles
// (copies 1-9 of each ten), so that ten copies share their folders.
namespace DocsVault {

// Writes the vault into target (made when missing; it must hold no notes yet). Gives
// the number of notes written, or -1 after saying on stderr what failed.
qint64 write(const QString& source, const QString& target, qint64 notes);

} // namespace DocsVault
