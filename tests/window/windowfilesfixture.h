#pragma once

// What the tests of the window's file work share: askers and pickers interrupted part way,
// trashed edits, and a folder of the test's own for the files.

#include <QTest>

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSemaphore>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QToolButton>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

#include "conversion/exportsource.h"
#include "conversion/officeimport.h"
#include "editor/editortextview.h"
#include "editor/texteditview.h"
#include "foundation/commandbus.h"
#include "foundation/isolatedtext.h"
#include "interfacelanguage.h"
#include "panels/inspectorstyle.h"
#include "panels/vaultsidebarview.h"
#include "settings/appsettings.h"
#include "settings/l10n.h"
#include "testenvironment.h"
#include "visualorder.h"
#include "window/contentview.h"
#include "window/documentexporter.h"
#include "window/documentopener.h"
#include "window/editorstatusstrip.h"
#include "window/jumptolinesheet.h"
#include "window/linkslistsheet.h"
#include "window/mainwindow.h"
#include "window/messageboxasker.h"
#include "window/openfiledispatcher.h"
#include "window/statusindicator.h"
#include "window/vaultsidebarwiring.h"
#include "workspace/asker.h"
#include "workspace/workspacefilepicker.h"
#include "workspace/workspaceviewmodel.h"

#include "windowfixture.h"


namespace windowfilesfixture {

// Answers like ScriptedAsker, and while its first question is up runs `meanwhile`, as
// a file handed over from the desktop would.
class InterruptedAsker : public ScriptedAsker {
public:
    std::function<void()> meanwhile;
    Answer ask(const Question& question) override
    {
        if (meanwhile)
            std::exchange(meanwhile, {})();
        return ScriptedAsker::ask(question);
    }
};

// A save panel during which `meanwhile` runs before it gives its path.
class InterruptedPicker : public ScriptedPicker {
public:
    std::function<void()> meanwhile;
    std::optional<QString> saveFilePath(const QString& suggestedName, const QStringList& filters,
                                        const QString& folder) override
    {
        if (meanwhile)
            std::exchange(meanwhile, {})();
        return ScriptedPicker::saveFilePath(suggestedName, filters, folder);
    }
};

// How the note that goes to the trash came by its unsaved edits: typed into it, typed
// while its file was still read (the keys go to the note shown), typed while its text
// still came into the editor (the keys wait for it), or typed into a note too long for
// the files the process may write, so that a save of it fails; or it has none and is
// still read as it goes (and keys are typed while the move waits for it); or it is not
// open while another note's file is read.
enum class TrashedEdit {
    typed,
    typedWhileRead,
    typedWhileComingIn,
    saveFails,
    noneWhileRead,
    typedWhileTheMoveWaits,
    notOpenWhileOtherRead
};

} // namespace windowfilesfixture


namespace windowfilesfixture {

enum class Panel { open, saveAs, saveAsTemplate, openVault, exportHtml };

} // namespace windowfilesfixture


// --- Links list and jump to line ---------------------------------------------------------

namespace windowfilesfixture {

// Chooses a row of the links sheet as a user does: a click on it, or the keyboard from
// where the sheet puts it (Down to the row, then Return). Closes the sheet when it is
// not what the test expects, so that the test goes on and fails on its checks.
inline void chooseLinkRow(QDialog* dialog, int rows, int row, bool byKeys)
{
    auto* sheet = qobject_cast<LinksListSheet*>(dialog);
    if (!sheet || !sheet->listView() || sheet->listView()->model()->rowCount() != rows)
        return dialog->reject();
    if (!byKeys) {
        QTest::mouseClick(sheet->listView()->viewport(), Qt::LeftButton, {}, sheet->rowRect(row).center());
        return;
    }
    // The keys go to what has the keyboard in the sheet: its rows, from the first.
    QWidget* keys = sheet->focusWidget();
    if (keys != sheet->listView())
        return dialog->reject();
    for (int i = 0; i < row; ++i)
        QTest::keyClick(keys, Qt::Key_Down);
    QTest::keyClick(keys, Qt::Key_Return);
}

class WindowFilesTest : public QObject {
protected:
    // A folder of each test's own, removed after it: the folders a file panel remembers
    // from one test are gone in the next, and a folder that is gone is passed over.
    std::optional<QTemporaryDir> m_dir;
    QString path(const QString& name) const { return m_dir->filePath(name); }

    void initTestCase();

    void init();

    void cleanup();
};

inline void WindowFilesTest::initTestCase()
{
    TestEnvironment::isolate();
}

inline void WindowFilesTest::init()
{
    m_dir.emplace();
    QVERIFY(m_dir->isValid());
    AppSettings::shared().setDropFileMode(DropFileMode::open);
}

inline void WindowFilesTest::cleanup()
{
    m_dir.reset();
}

} // namespace windowfilesfixture
