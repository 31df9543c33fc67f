#pragma once

#include <QString>

namespace SafeFileOps {

// Removes from folder the temporary files of replaceFile that no write of this run can
// still be using: regular files of this user named exactly as replaceFile names them
// (".qm-", eight hexadecimal digits, ".tmp") and last changed before this program
// started. Anything else, however alike, stays. Returns how many were removed.
// replaceFile calls it the first time it writes into a folder in a run, so that what a
// save cut off by a crash left behind goes with the next save there.
int removeStaleTemporaries(const QString& folder);

} // namespace SafeFileOps
