#pragma once

#include <QString>

// A vault shaped like a real documentation vault translated into many languages, made
// up note by note so that no two notes share their text: about thirty language folders,
// each named in its own script (Latin with accents, Cyrillic, Greek, Arabic, Hebrew, Han,
// Japanese, Hangul, Devanagari, Bengali, Thai, Georgian, Armenian), each with nested
// section folders named in it. The words of each language come from its own syllables
// and are used with a long-tailed frequency; a few technical terms and all code stay in
// ASCII, as in real docs.
//
// Notes vary in length as real ones do (a log-normal spread around about 3 KB, from a
// few hundred bytes to 80 KB, about 5 KB on average); most carry front matter (title,
// description, tags, some an id, aliases or dates), and hold headings, paragraphs with
// inline code and emphasis, bullet, numbered, nested and task lists, fenced code
// blocks, pipe tables, quotes and callouts, images, links to the web, and links to
// other notes: by name, by path (`[[folder/Note]]`), to a heading (`[[Note#Heading]]`),
// with an alias, as Markdown links by relative path, and some to notes not yet written.
// Most links stay within the note's language and section; a few notes of each language
// (its index, its glossary) are linked far more often than the rest. About one note in
// five has an ASCII file name and takes its title from its front matter.
//
// The same seed and number of notes give the same vault, byte for byte, on every run.
namespace RealisticVault {

// Writes the vault into target (made when missing; it must not hold any of the notes
// yet). Gives the number of notes written, or -1 after saying on stderr what failed;
// prints nothing else.
qint64 write(const QString& target, qint64 notes, quint64 seed = 76);

} // namespace RealisticVault
