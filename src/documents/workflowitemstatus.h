#pragma once

#include <QHashFunctions>

// How a workflow or marker row is marked: success for complete or done, warning for
// partly filled or open, error for empty or conflicting, neutral for plain information.
enum class WorkflowItemStatus { neutral, success, warning, error };

inline size_t qHash(WorkflowItemStatus status, size_t seed = 0) noexcept
{
    return ::qHash(static_cast<int>(status), seed);
}
