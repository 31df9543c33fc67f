#pragma once

#include <QStringList>
#include <optional>

// The user's preferred languages, most preferred first, as language tags with "-"
// ("de-CH", "en"), from the desktop's locale settings (LANGUAGE, LC_ALL, LC_MESSAGES,
// LANG). The C and POSIX locales name no language.
class PreferredLanguages {
public:
    static QStringList list();
    // Tests pin the list; nothing restores the system's list.
    static void overrideForTesting(std::optional<QStringList> languages);
};
