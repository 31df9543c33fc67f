#pragma once

#include <QThreadPool>

#include "pendingnote.h"
#include "searchindex.h"
#include "vaultscanservice.h"

struct stat;

// How the vault scan reads its notes, on the threads of its reader pool: each note file
// once, its head as far as the frontmatter reaches, or whole (up to
// VaultScanService::wholeNoteBytes) for a text sink; only regular files, opened below
// the vault folder's descriptor without following a link and without waiting.
namespace VaultScanReading {

// The threads that read notes: several per core, since a reader spends much of its time
// in the system (opening, reading and closing files) or waiting for the allocator, and
// the others keep the cores busy meanwhile (measured: three per core opened a vault of
// 10,000 notes in about 0.8 of the time one per core took, with the same peak memory;
// since the readers' fresh memory takes huge pages they wait less: with the files in the
// system's cache, one per core opens 25,000 real notes about a seventh sooner than two,
// three per two cores nearly as soon, and those keep more reads in flight when the
// files must come from the disk).
QThreadPool* readerPool();

// The stamp (modification time and size) of the file that st describes.
SearchIndex::FileStamp stampOf(const struct stat& st);

// Reads the note and gives its reference the id and title that the note names; a note
// read whole goes to textSink as well. Once the scan is cancelled, the note is not read
// and keeps the names of an unread note. A known note whose file is unchanged is not
// read at all and keeps its names.
void readNote(int rootFd, PendingNote& note, const VaultScanService::NoteTextSink& textSink, bool cancelled,
              const VaultScanService::KnownNotes* known);

// Gives back what this reading thread kept from note to note: a thread of the pool
// keeps nothing for the next batch, which may be long in coming.
void releaseThreadBuffers();

} // namespace VaultScanReading
