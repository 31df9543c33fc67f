#pragma once

#include <QString>

#include "foundation/rawvalue.h"

// What a file dropped on a window does.
enum class DropFileMode { open, openInNewTab, insertContent };

QString rawValue(DropFileMode mode);
template <>
const QList<DropFileMode>& allCases<DropFileMode>();

namespace DropFileModes {
// The stored text as the settings record reads it: the older "split" and "path"
// mean openInNewTab and insertContent; anything unknown means open.
DropFileMode fromStored(const QString& text);
} // namespace DropFileModes
