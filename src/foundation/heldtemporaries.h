#pragma once

#include <QString>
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

// The name (no folder) of the held file of a replace known by key, the same for the same
// key in every run: a record finds it again by the key it wrote the replace under.
QString heldTemporaryName(QStringView key);

// Moves the file at `file` to a free name beside `beside` that nothing sweeps away and
// that tells what it is: "Plan.md" gives "Plan.kept-<eight hexadecimal digits>.md". The
// path it now has; nothing is replaced. Errors carry the system's errno values, and the
// file stays where it was.
std::expected<QString, FileError> keepBeside(const QString& file, const QString& beside);

} // namespace SafeFileOps
