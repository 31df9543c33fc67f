#pragma once

#include <QObject>
#include <QString>

class QTranslator;

// Keeps the texts Qt itself shows (the buttons and labels of file dialogs and message
// boxes, the entries of a text field's context menu) in the interface language: its
// translator is installed at start and replaced whenever the language changes. English,
// or a language the system has no Qt translations for, leaves Qt's texts as they are.
// Main thread only.
class QtStandardTexts : public QObject {
    Q_OBJECT
public:
    // Installs the translator for the current language and follows later changes.
    static void follow();

private:
    QtStandardTexts();
    static QtStandardTexts& shared();
    void update();

    QTranslator* m_translator = nullptr;
    QString m_code;
};
