#pragma once

#include <QDialog>
#include <functional>
#include <optional>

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
// A value the presenter's check refuses is not confirmed: the sheet stays with what was
// typed and says why below the field, until the field is edited.
class ThemedInputSheet : public QDialog {
    Q_OBJECT
public:
    ThemedInputSheet(const QString& title, const QString& subtitle, const QString& initialValue,
                     const QString& confirmLabel, const TemplateColors& colors, QWidget* parent = nullptr);

    std::function<void(const QString& value)> onConfirm;
    std::function<void()> onCancel;
    // Why a trimmed value cannot be confirmed (the text shown), or nothing when it can.
    // Asked again at a language switch while its reason shows.
    std::function<std::optional<QString>(const QString& value)> check;

    // Trims the field's text and calls onConfirm with it when it is not empty.
    void commit();
    // The field's text trimmed of white space and line breaks at both ends.
    QString trimmedValue() const;

    QLineEdit* field() const { return m_field; }
    // The check's reason for the value last confirmed; hidden while there is none.
    QLabel* problemLabel() const { return m_problem; }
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
    // Shows the reason (none hides it); false when there is one.
    bool showProblem(const std::optional<QString>& problem);

    QLabel* m_title = nullptr;
    QString m_titleKey;
    QString m_confirmKey;

    QLabel* m_subtitle = nullptr;
    QLineEdit* m_field = nullptr;
    QLabel* m_problem = nullptr;
    QPushButton* m_confirm = nullptr;
    QPushButton* m_cancel = nullptr;
};
