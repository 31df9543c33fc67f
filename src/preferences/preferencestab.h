#pragma once

#include <QList>
#include <QString>

#include "foundation/rawvalue.h"

// The tabs of the settings window, in the order of its tab bar. The raw values only
// identify the cases; they are neither shown nor stored.
enum class PreferencesTab { general, themes, templateDefaults, vault, repositories, advanced };

QString rawValue(PreferencesTab tab);
template <>
const QList<PreferencesTab>& allCases<PreferencesTab>();

namespace PreferencesTabs {
// The tab's title key ("views.preferencesview.general", ...).
QString titleKey(PreferencesTab tab);
// The title key, looked up in the interface language.
QString title(PreferencesTab tab);
} // namespace PreferencesTabs
