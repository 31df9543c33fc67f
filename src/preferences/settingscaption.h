#pragma once

#include <QString>

class QLabel;
class QWidget;

namespace SettingsCaption {
// A wrapping line of secondary text for the settings tabs: the parent's font made `smaller`
// points smaller, in the placeholder colour. The text is shown as given; callers pass
// localised text.
QLabel* create(const QString& text, QWidget* parent, double smaller = 1);
} // namespace SettingsCaption
