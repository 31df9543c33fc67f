#pragma once

#include <QStringList>

// The folders where the program's own shared libraries (the conversion library, the
// network module) are looked for, in order: lib/quillmere beside the installed program,
// then lib/ of the build tree, reached from the program's folder (src/app) or a test's
// (tests/<library>). Absolute paths only; empty before the application object exists.
namespace ProgramLibraryFolders {

QStringList all();

} // namespace ProgramLibraryFolders
