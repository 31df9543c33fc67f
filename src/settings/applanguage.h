#pragma once

#include <QString>
#include <optional>

#include "foundation/rawvalue.h"

// The interface languages, in the order of the language picker.
enum class AppLanguage { system, de, en, fr, es, ru, it };

QString rawValue(AppLanguage language);
template <>
const QList<AppLanguage>& allCases<AppLanguage>();

namespace AppLanguages {
// The string table's language code; nothing for system.
std::optional<QString> bundleCode(AppLanguage language);
// "language.<raw value>" in the interface language, else in English, else the key.
QString displayName(AppLanguage language);
} // namespace AppLanguages
