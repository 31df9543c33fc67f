// Where a walk runs: the editor's pane alone in a window of its own (PaneHost), or the
// program's main window with a vault holding the walk's note, another note and a note
// the walk's note links to (WindowHost), which also switches notes and tabs, saves to
// disk, loads a text another program wrote, and renames the linked note.

#pragma once

#include <QDir>
#include <QFileInfo>

#include "../window/windowfixture.h"
#include "documents/markdowndocument.h"
#include "editor/editortextview.h"
#include "editor/texteditview.h"
#include "editorpane.h"
#include "settings/appsettings.h"
#include "testfiles.h"
#include "walkmodel.h"
#include "workspace/vaultfileoperations.h"

namespace {

// How a walk's window is set up.
struct WalkSetup {
    bool window = false; // the main window; else the pane alone
    bool wrap = true; // the word-wrap setting
    int width = 900; // of the window, 700 pixels high
};

inline QString describe(const WalkSetup& setup)
{
    return u"%1, word wrap %2, %3x700"_s.arg(setup.window ? u"main window"_s : u"pane"_s,
                                              setup.wrap ? u"on"_s : u"off"_s)
        .arg(setup.width);
}

class WalkHost {
public:
    virtual ~WalkHost() = default;
    virtual TextEditView* pane() const = 0;
    EditorTextView* view() const { return pane()->textView(); }
    // The text as a save takes it from the document.
    QByteArray saved() const { return pane()->document()->contentSnapshot().text().toUtf8(); }
    virtual bool hasWindow() const { return false; }
    // A save; the answer is what it wrote (or an error in its place).
    virtual QByteArray save() = 0;
    // The window's steps; each answers a failure, empty when it went as it should.
    virtual QString switchNotes(bool /*byTab*/) { return u"no window"_s; }
    virtual QString reload(const QString& /*written*/) { return u"no window"_s; }
    virtual QString rename(const QString& /*from*/, const QString& /*to*/) { return u"no window"_s; }
};

class PaneHost : public WalkHost {
public:
    PaneHost(const QString& content, const WalkSetup& setup)
    {
        AppSettings::shared().setWordWrap(setup.wrap);
        m_pane = std::make_unique<Pane>(content);
        m_pane->window.resize(setup.width, 700);
        QCoreApplication::processEvents();
    }
    TextEditView* pane() const override { return m_pane->pane; }
    // What a save does to the document: it writes the text of this moment, takes it as
    // the content and marks the document clean.
    QByteArray save() override
    {
        const QString written = m_pane->document->contentSnapshot().text();
        m_pane->document->adoptContentText(written, m_pane->document->contentRevision());
        m_pane->document->setIsModified(false);
        m_pane->document->markClean();
        return written.toUtf8();
    }

private:
    std::unique_ptr<Pane> m_pane;
};

// The main window with a vault: "Note.md" (the walk's note, shown), "Other.md" (in a
// tab of its own: a first line, an empty line after a break of another kind than its
// common one, which is the walk's note's, and three short lines) and "Old.md".
class WindowHost : public WalkHost {
public:
    static constexpr int waitMs = 10000;

    WindowHost(const QString& content, const WalkSetup& setup)
    {
        AppSettings::shared().setWordWrap(setup.wrap);
        m_vault = QFileInfo(m_dir.path()).canonicalFilePath() + u"/vault"_s;
        m_notePath = m_vault + u"/Note.md"_s;
        m_otherPath = m_vault + u"/Other.md"_s;
        const QString common = commonLineBreak(content);
        const QString odd = common == u"\n"_s ? u"\r\n"_s : u"\n"_s;
        m_other = u"a"_s + odd + odd + u"b"_s + common + u"c"_s + common + u"d"_s + common;
        if (!TestFiles::writeFile(m_notePath, content.toUtf8()) || !TestFiles::writeFile(m_otherPath, m_other.toUtf8())
            || !TestFiles::writeFile(m_vault + u"/Old.md"_s, "# Old\n")) {
            m_problem = u"cannot write the vault"_s;
            return;
        }
        m_window = std::make_unique<Window>();
        m_window->window->resize(setup.width, 700);
        m_window->model()->openVault(m_vault, VaultEnumerationMode::indexedVault);
        if (!QTest::qWaitFor(
                [&] {
                    return m_window->model()->activeVault() && m_window->model()->vaultNotes().size() == 3
                        && !m_window->model()->indexBuildProgress();
                },
                waitMs)) {
            m_problem = u"the vault did not open"_s;
            return;
        }
        // The other note in a tab, then the walk's note in one of its own.
        if (!open(m_otherPath, m_other) || !open(m_notePath, content))
            return;
        m_window->window->activateWindow();
        (void)QTest::qWaitForWindowActive(m_window->window);
        view()->setFocus();
    }
    ~WindowHost() override
    {
        // Whatever the walk left unsaved goes without a question.
        if (m_window && m_window->window) {
            m_window->model()->finishPendingSaves();
            m_window->window->closeAfterGuard();
        }
    }

    // Empty when the window is up with the note shown.
    const QString& problem() const { return m_problem; }
    bool hasWindow() const override { return true; }
    TextEditView* pane() const override { return m_window->content()->editor(); }
    Window& window() { return *m_window; }

    // Ctrl+S as the window saves: the file's bytes afterwards, or what went wrong.
    QByteArray save() override
    {
        const qsizetype questions = m_window->asker.questions.size();
        CommandBus::shared().post(CommandNames::saveDocument, nullptr, targeting(m_window->id()));
        m_window->model()->finishPendingSaves();
        TestFiles::drain();
        if (m_window->asker.questions.size() != questions)
            return "<the save asked: " + m_window->asker.questions.last().messageText.toUtf8() + ">";
        if (!m_window->asker.errors.isEmpty())
            return "<the save failed: " + m_window->asker.errors.takeLast().toUtf8() + ">";
        return readAll(m_notePath);
    }

    // To the other note (File > Open or its tab), Ctrl+Home, Down, and back to the walk's
    // note the same way. The other note stays as it was.
    QString switchNotes(bool byTab) override
    {
        const QString shown = pane()->document()->contentSnapshot().text();
        if (QString failure = show(m_otherPath, byTab); !failure.isEmpty())
            return failure;
        QTest::keyClick(view(), Qt::Key_Home, Qt::ControlModifier);
        QTest::keyClick(view(), Qt::Key_Down);
        if (QString failure = show(m_notePath, byTab); !failure.isEmpty())
            return failure;
        if (!QTest::qWaitFor([&] { return view()->documentText() == shown; }, waitMs))
            return u"the note's text on screen is not the one it showed before"_s;
        for (const WorkspaceTab& tab : m_window->model()->openTabs()) {
            if (tab.document() && tab.document()->fileURL() == m_otherPath
                && (tab.document()->isModified() || tab.document()->content() != m_other))
                return u"the other note, only looked at, changed: \"%1\""_s.arg(shown_(tab.document()->content()));
        }
        view()->setFocus();
        return {};
    }

    // Another program writes the file; the next save finds it changed and the window
    // is told to load it (the alert's first answer).
    QString reload(const QString& written) override
    {
        QFile file(m_notePath);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(written.toUtf8()) < 0)
            return u"cannot write the note as another program"_s;
        file.close();
        const qsizetype questions = m_window->asker.questions.size();
        m_window->asker.answers = {Asker::firstButton};
        CommandBus::shared().post(CommandNames::saveDocument, nullptr, targeting(m_window->id()));
        m_window->model()->finishPendingSaves();
        TestFiles::drain();
        m_window->asker.answers.clear();
        if (m_window->asker.questions.size() != questions + 1)
            return u"the save did not ask about the change on disk"_s;
        if (!QTest::qWaitFor([&] { return view()->documentText() == written; }, waitMs))
            return u"the window does not show the text on disk: \"%1\""_s.arg(shown_(view()->documentText()));
        view()->setFocus();
        return {};
    }

    // Renames the vault's note `from` to `to` as the window's rename does; the links to
    // it are rewritten in the background, in the open note too.
    QString rename(const QString& from, const QString& to) override
    {
        std::optional<VaultNoteRef> note;
        for (const VaultNoteRef& ref : m_window->model()->vaultNotes())
            if (ref.relativePath == from + u".md"_s)
                note = ref;
        if (!note)
            return u"the vault has no note %1"_s.arg(from);
        m_window->model()->renameNote(*note, to);
        TestFiles::drain();
        if (!QTest::qWaitFor(
                [&] {
                    TestFiles::drain();
                    return QFileInfo::exists(m_vault + u'/' + to + u".md"_s);
                },
                waitMs))
            return u"the note was not renamed"_s;
        if (!m_window->asker.errors.isEmpty())
            return u"the rename failed: "_s + m_window->asker.errors.takeLast();
        view()->setFocus();
        return {};
    }

    // Waits for the links the rename rewrites to reach the note on screen, and its undo
    // history (also when its text holds none).
    bool waitFor(const QString& text) const
    {
        return QTest::qWaitFor(
            [&] {
                TestFiles::drain();
                return pane()->document()->contentSnapshot().text() == text
                    && !m_window->model()->vaultFileOperations().isRewritingLinks() && !view()->editsUnderWay();
            },
            waitMs);
    }

private:
    static QString shown_(const QString& text)
    {
        QString out = text.left(60);
        return out.replace(u"\r"_s, u"\\r"_s).replace(u"\n"_s, u"\\n"_s);
    }
    std::optional<WorkspaceTab> tabOf(const QString& path) const
    {
        for (const WorkspaceTab& tab : m_window->model()->openTabs())
            if (tab.document() && tab.document()->fileURL() == path)
                return tab;
        return std::nullopt;
    }
    // File > Open of a note, until it is shown with its text.
    bool open(const QString& path, const QString& text)
    {
        if (!show(path, false).isEmpty() || !QTest::qWaitFor([&] { return view()->documentText() == text; }, waitMs)) {
            m_problem = u"%1 is not shown"_s.arg(QFileInfo(path).fileName());
            return false;
        }
        return true;
    }
    QString show(const QString& path, bool byTab)
    {
        if (byTab) {
            const std::optional<WorkspaceTab> tab = tabOf(path);
            if (!tab)
                return u"no tab shows %1"_s.arg(QFileInfo(path).fileName());
            m_window->model()->selectTab(*tab);
        } else {
            m_window->picker.paths << std::optional(path);
            CommandBus::shared().post(CommandNames::openDocument, nullptr, targeting(m_window->id()));
        }
        if (!QTest::qWaitFor(
                [&] {
                    return pane()->document() && pane()->document()->fileURL() == path && !view()->isLoadingText();
                },
                waitMs))
            return u"%1 is not shown"_s.arg(QFileInfo(path).fileName());
        TestFiles::drain();
        return {};
    }

    QTemporaryDir m_dir;
    QString m_vault;
    QString m_notePath;
    QString m_otherPath;
    QString m_other;
    QString m_problem;
    std::unique_ptr<Window> m_window;
};

inline std::unique_ptr<WalkHost> makeHost(const QString& content, const WalkSetup& setup, QString* problem)
{
    if (!setup.window)
        return std::make_unique<PaneHost>(content, setup);
    auto host = std::make_unique<WindowHost>(content, setup);
    if (!host->problem().isEmpty()) {
        *problem = host->problem();
        return {};
    }
    return host;
}

} // namespace
