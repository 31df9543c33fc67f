#pragma once

#include <QHash>
#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <optional>

#include "applanguage.h"
#include "foundation/printfformat.h"

// Interface texts by dotted key ("language.system"), from the string tables in
// resources/l10n/<code>.json. A key is looked up in the interface language (the
// override, or the desktop's preferred languages when it is "system"), then in
// English; a key that no table holds is shown as it stands.
namespace L10n {

inline constexpr const char* overrideKey = "QuillmereLanguageOverride";
inline constexpr const char* overrideDidChange = "QuillmereL10nOverrideDidChange";

// Plain text: no formatting, so a "%" in the text comes out unchanged.
QString f(const QString& key);
// Formatted text, in the desktop's locale (not the override's). A translation whose
// conversions do not fit the arguments falls back to the English text; a key no table
// holds is used as the format itself. Never fails.
QString f(const QString& key, const QList<FormatArg>& args);

// The lookup rule of f: the localized table's text; when that is missing or equal to
// the key, the English table's text; when English lacks it too, the key. Either table
// may be absent.
QString resolve(const QString& key, const QHash<QString, QString>* localized, const QHash<QString, QString>* english);

// The formatting step of f(key, args): the looked-up text formatted with the
// arguments; when its conversions do not fit them, the English text; when that does
// not fit either, the English text with the unfitting conversions left as they stand.
QString formatWithFallback(const QString& localizedText, const QString& englishText, const QList<FormatArg>& args,
                           const QLocale& locale);

// The stored override ("QuillmereLanguageOverride"); anything unrecognised is system.
AppLanguage overrideLanguage();
// Stores the override and posts "QuillmereL10nOverrideDidChange", also when unchanged.
void setOverrideLanguage(AppLanguage language);

// Two-letter code for choosing among localised values in downloaded data.
QString preferredPrefix();

// The string table used for the current override: its language code, or nothing when
// the desktop's languages name none of the tables (the English table then answers).
std::optional<QString> localizedTableCode();

// A language's table (key to text), or nothing when the program ships none for it.
// The tables are read once and never change, so the pointer stays valid.
const QHash<QString, QString>* table(const QString& code);

} // namespace L10n
