#include "messageboxasker.h"

#include "foundation/isolatedtext.h"
#include "settings/l10n.h"

#include <QMessageBox>
#include <QPushButton>

Asker::Answer MessageBoxAsker::ask(const Question& question)
{
    QMessageBox::Icon icon = QMessageBox::Warning;
    switch (question.style) {
    case Style::informational: icon = QMessageBox::Information; break;
    case Style::warning: icon = QMessageBox::Warning; break;
    case Style::critical: icon = QMessageBox::Critical; break;
    }
    // The box's labels take their direction from the first strong letter, which may be
    // a name's: the sentences read in the interface's direction whatever they quote.
    const auto sentence = [](const QString& text) { return text.isEmpty() ? text : IsolatedText::sentence(text); };
    QMessageBox box(icon, QString(), sentence(question.messageText), QMessageBox::NoButton, m_parent);
    // Messages quote what comes from outside (git's output, file and branch names): never markup.
    box.setTextFormat(Qt::PlainText);
    box.setInformativeText(sentence(question.informativeText));
    QList<QAbstractButton*> buttons;
    for (qsizetype i = 0; i < question.buttons.size(); ++i) {
        QPushButton* button = box.addButton(question.buttons[i], QMessageBox::ActionRole);
        if (i == question.defaultButton)
            box.setDefaultButton(button);
        // Escape answers Cancel.
        if (question.buttons[i] == L10n::f(QStringLiteral("general.cancel")))
            box.setEscapeButton(button);
        buttons.append(button);
    }
    box.exec();
    const qsizetype chosen = buttons.indexOf(box.clickedButton());
    return chosen < 0 ? 0 : Answer(firstButton + chosen);
}
