#pragma once

#include <QtGlobal>

// Progress of an index build of an indexed vault. The workspace holds it as an
// optional value, absent while no build runs. It has no identity and no equality.
struct IndexBuildProgress {
    qint64 current = 0; // items processed so far
    qint64 total = 0; // items to process
    bool cancelled = false;
};
