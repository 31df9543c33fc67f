#pragma once

#include <QDialog>
#include <QHash>
#include <QString>

#include "automation/scriptaction.h"

class QLabel;
class QLineEdit;
class QPushButton;

// The action palette's form for an action's parameters: one text field per parameter
// (one per key), started from the given values, and Cancel and Run. The values go out
// as they stand, every key present, without checks or trimming.
class ActionParamSheet : public QDialog {
    Q_OBJECT
public:
    ActionParamSheet(const ScriptAction& action, const QHash<QString, QString>& values, QWidget* parent = nullptr);

    const ScriptAction& action() const { return m_action; }
    const QHash<QString, QString>& values() const { return m_values; }
    // The field of a parameter; null for a key the action lacks.
    QLineEdit* field(const QString& key) const;

    // Run ("Ausführen", the Return key): confirmed, then the form closes.
    void confirm();
    // Cancel ("Abbrechen", Escape): cancelled, then the form closes.
    void reject() override;
    // Words the texts again in the interface language.
    void retranslate();

signals:
    void confirmed(const QHash<QString, QString>& values);
    void cancelled();

private:
    ScriptAction m_action;
    QHash<QString, QString> m_values;
    QHash<QString, QLineEdit*> m_fields;
    QHash<QString, QLabel*> m_labels;
    QLabel* m_title = nullptr;
    QLabel* m_detail = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_run = nullptr;
    bool m_answered = false;
};
