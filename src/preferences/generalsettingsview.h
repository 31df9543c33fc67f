#pragma once

#include <QWidget>
#include <functional>

#include "settings/applanguage.h"

class AppSettings;
class CompactMenuPicker;
class QCheckBox;
class QLabel;
class QPushButton;
class QSlider;
class SegmentedPicker;

// The General tab: the interface language, the colour scheme, the editor's font size,
// line spacing, padding and window opacity, the editor options, and a reset of the
// settings to their defaults. Every control writes its setting at once; the language
// menu sets the interface-language override instead.
class GeneralSettingsView : public QWidget {
    Q_OBJECT
public:
    explicit GeneralSettingsView(AppSettings& settings, QWidget* parent = nullptr);

    // Asks whether the settings may be reset; the reset happens only on yes. The
    // default asks with a message box.
    std::function<bool(QWidget*)> confirmReset;

    // The value texts under the sliders.
    static QString fontSizeText(double value);
    static QString lineSpacingText(double value);
    static QString paddingText(double value);
    static QString opacityText(double value);

    // Asks (confirmReset) and then resets the settings.
    void requestReset();

    AppLanguage selectedLanguage() const { return m_selectedLanguage; }
    void chooseLanguage(AppLanguage language);

protected:
    void changeEvent(QEvent* event) override;

private:
    void tintSchemeSymbols();
    QWidget* makeLanguageCard();
    QWidget* makeAppearanceCard();
    QWidget* makeEditorCard();
    QWidget* makeOptionsCard();
    QSlider* addSlider(QWidget* card, const QString& titleKey, int minimum, int maximum, QLabel** valueLabel);
    QCheckBox* addCheckBox(QWidget* card, const QString& key, void (AppSettings::*setter)(bool));
    void refresh();

    AppSettings& m_settings;
    AppLanguage m_selectedLanguage;
    CompactMenuPicker* m_language = nullptr;
    SegmentedPicker* m_scheme = nullptr;
    QCheckBox* m_followSystem = nullptr;
    QSlider* m_fontSize = nullptr;
    QSlider* m_lineSpacing = nullptr;
    QSlider* m_padding = nullptr;
    QSlider* m_opacity = nullptr;
    QLabel* m_fontSizeValue = nullptr;
    QLabel* m_lineSpacingValue = nullptr;
    QLabel* m_paddingValue = nullptr;
    QLabel* m_opacityValue = nullptr;
    QCheckBox* m_lineNumbers = nullptr;
    QCheckBox* m_wordWrap = nullptr;
    QCheckBox* m_autoSave = nullptr;
    QCheckBox* m_spellCheck = nullptr;
    QPushButton* m_reset = nullptr;
};
