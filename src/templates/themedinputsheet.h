#pragma once

#include <QDialog>
#include <functional>

#include "settings/templatecolors.h"

class QLabel;
class QLineEdit;
class QPushButton;

// A small window-modal prompt for one line of text, drawn in the theme's colours: a
// title, an optional subtitle (at most two lines), the field and the buttons Cancel
// (Escape) and the confirm button (Return). Confirming trims white space and line
// breaks from both ends and hands the result to onConfirm, only when it is not empty
// (the confirm button is disabled meanwhile). Cancel, Escape and the window's close
// button call onCancel. The sheet never closes itself: its presenter closes it from
// those callbacks (with done()); without a callback the sheet closes as a dialog does.
class ThemedInputSheet : public QDialog {
    Q_OBJECT
public:
    ThemedInputSheet(const QString& title, const QString& subtitle, const QString& initialValue,
                     const QString& confirmLabel, const TemplateColors& colors, QWidget* parent = nullptr);

    std::function<void(const QString& value)> onConfirm;
    std::function<void()> onCancel;

    // Trims the field's text and calls onConfirm with it when it is not empty.
    void commit();
    // The field's text trimmed of white space and line breaks at both ends.
    QString trimmedValue() const;

    QLineEdit* field() const { return m_field; }
    QLabel* subtitleLabel() const { return m_subtitle; }
    QPushButton* confirmButton() const { return m_confirm; }
    QPushButton* cancelButton() const { return m_cancel; }

    void reject() override;

    // Words the title and the confirm button by these keys from now on, again at every
    // language switch (Cancel follows one anyway); what is typed and selected stays.
    void followKeys(const QString& titleKey, const QString& confirmKey);
    QLabel* titleLabel() const { return m_title; }

private:
    void updateConfirmEnabled();
    void retranslate();

    QLabel* m_title = nullptr;
    QString m_titleKey;
    QString m_confirmKey;

    QLabel* m_subtitle = nullptr;
    QLineEdit* m_field = nullptr;
    QPushButton* m_confirm = nullptr;
    QPushButton* m_cancel = nullptr;
};
