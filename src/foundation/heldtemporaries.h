#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include "expected.h"
#include "fileerror.h"

// The files replaceFileHolding keeps beside a file while it replaces it. Each has a name
// the sweep of stale temporary files never takes (".qm-", eight hexadecimal digits,
// ".held"): after a crash between the moment the new bytes change places with the file
// and the moment the file's text is looked at, it holds that text, which may be another
// program's, and stays until whoever replaced the file looks at it again (a record that
// knows its name).
namespace SafeFileOps {

// The names (no folder) the held file of a replace known by key may take, in the order
// they are tried, the same for the same key in every run: a record finds it again by
// the key it wrote the replace under, whichever of them it took. A name may be taken
// (by a held file a crash or a failed keep left under it, or by chance), so there are
// several; the first is the one a single name used to be.
QStringList heldTemporaryNames(QStringView key);
// How many there are.
constexpr int heldTemporaryNameCount = 16;

// Moves the file at `file` to a free name beside `beside` that nothing sweeps away and
// that tells what it is: "Plan.md" gives "Plan.kept-<eight hexadecimal digits>.md". The
// path it now has; nothing is replaced. Errors carry the system's errno values, and the
// file stays where it was.
std::expected<QString, FileError> keepBeside(const QString& file, const QString& beside);

} // namespace SafeFileOps
