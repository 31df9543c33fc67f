#pragma once

// A first open in a fresh process: vault_bench started again for each run
// (`vault_bench --first-open <folder>`), timed from the open call until the notes are
// published, the sidebar's tree is painted and the text index is built, and the suite
// of such opens over the shared corpus, generated notes and real translated docs
// (`vault_bench --first-open-suite`).

#include <QString>

namespace VaultBench {

// The child's side: opens the folder once, as the program does when the user picks it,
// with the sidebar's tree shown in a window, and prints the times as one line.
int runFirstOpen(const QString& folder);

// The first open of folder in `runs` fresh processes, each followed by rg, so that each
// ratio compares times taken under the same load: prints a line per run and the medians
// and worst ratios, and gives them.
struct FreshSummary {
    qlonglong notes = 0;
    double indexMedian = -1, indexWorst = -1, textMedian = -1, textWorst = -1, memoryWorst = -1;
    double indexCpu = -1, textCpu = -1; // processor time / rg's, medians
};
FreshSummary freshOpens(const QString& folder, int runs, const QString& rg);

// The first open in fresh processes of the shared corpus, of 6,280 distinct generated
// notes shaped like a real translated docs vault (realisticvault.h), and of the real
// multilingual notes of bench/data made into vaults of 6,000 and 25,000 notes (in a
// temporary folder), each with its ratios to rg, and a table of them all at the end.
int firstOpenSuite();

} // namespace VaultBench
