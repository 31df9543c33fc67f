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

// The threads that read notes: one per core. Readers spend much of their time in the
// system (opening, reading and closing files), so more readers than cores once opened a
// vault of 10,000 notes sooner; since the readers' fresh memory takes huge pages they
// wait less, and with the files in the system's cache one per core opens 25,000 real
// notes about a seventh sooner than two. Three per two cores asked about a tenth more
// processor time than one per core for the same first open of 25,000 translated notes
// (each extra reader starts a thread, touches a stack and contends for the arenas), and
// on a machine that other work keeps busy that time is what the open waits for.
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
