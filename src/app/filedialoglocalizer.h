#pragma once

#include <QObject>

class QFileDialog;

// Qt's own file dialog (Open, Save As, Export, folder choices) in the interface language.
// Its list writes dates and sizes in the desktop's locale and names folders by a text
// its translations mostly lack: a proxy over the list writes them in the interface
// language. The list's columns are made wide enough for their titles and values at the
// dialog's first size, the kind column for a note's kind, and the sidebar of places for
// its longest name. The kinds of files are named
// in the interface language too: the program's own kinds by name, any other by its
// ending. Installed once on the application; it looks only at dialogs being shown.
class FileDialogLocalizer : public QObject {
    Q_OBJECT
public:
    static void install();
    // What install() does to each dialog as it is shown; for dialogs made before it.
    static void localize(QFileDialog& dialog);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;
};
