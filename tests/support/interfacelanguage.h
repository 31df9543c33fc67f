#pragma once

#include "settings/applanguage.h"
#include "settings/l10n.h"

// Sets the interface language for a scope and goes back to the desktop's language at
// its end. Header only: the tests that use it link the settings library.
class InterfaceLanguage {
public:
    explicit InterfaceLanguage(AppLanguage language) { L10n::setOverrideLanguage(language); }
    ~InterfaceLanguage() { L10n::setOverrideLanguage(AppLanguage::system); }
    InterfaceLanguage(const InterfaceLanguage&) = delete;
    InterfaceLanguage& operator=(const InterfaceLanguage&) = delete;
};
