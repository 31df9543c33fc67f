#pragma once

#include <QList>
#include <QPair>
#include <QWidget>

#include "settings/templatedefaults.h"

class AppSettings;
class CompactMenuPicker;
class QLineEdit;
class QPushButton;
class SegmentedPicker;

// The Template Defaults tab: the authoring defaults written into new templates. Every
// keystroke and choice replaces the whole record in the settings and saves it; nothing
// is validated or trimmed. A button brings the built-in defaults back.
class TemplateDefaultsSettingsView : public QWidget {
    Q_OBJECT
public:
    explicit TemplateDefaultsSettingsView(AppSettings& settings, int labelColumnWidth = 200, QWidget* parent = nullptr);

    // The text field of a string field of the record (tests and keyboard order).
    QLineEdit* field(QString TemplateDefaults::*member) const;
    CompactMenuPicker* themePicker() const { return m_theme; }
    SegmentedPicker* hintStylePicker() const { return m_hintStyle; }
    QPushButton* resetButton() const { return m_reset; }

private:
    QLineEdit* addField(QWidget* section, const QString& labelKey, QString TemplateDefaults::*member);
    void write(const TemplateDefaults& value);
    void refresh();

    AppSettings& m_settings;
    int m_labelColumnWidth;
    QList<QPair<QString TemplateDefaults::*, QLineEdit*>> m_fields;
    CompactMenuPicker* m_theme = nullptr;
    SegmentedPicker* m_hintStyle = nullptr;
    QPushButton* m_reset = nullptr;
};
