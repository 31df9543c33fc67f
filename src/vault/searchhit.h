#pragma once

#include "documents/vaultnoteref.h"

// One note that matched a search query, with its score: 10 when the title holds the
// query, 6 when the relative path does, 1 when the text does, added up (1 to 17).
struct SearchHit {
    VaultNoteRef ref;
    int score = 0;

    bool operator==(const SearchHit&) const = default;
};
