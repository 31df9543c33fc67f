#pragma once

// A window that opens files as the desktop asks it to, with a keyboard and clicks as the
// user gives them: the fixture of the tests of typing, script edits and changes made
// while a note opens.

#include <QTest>

#include <QSemaphore>
#include <QWindow>

#include "automation/scriptingwindowaccess.h"
#include "editor/editortextview.h"
#include "editor/texteditview.h"
#include "foundation/commandbus.h"
#include "panels/workspacetabsview.h"
#include "panels/workspacetabview.h"
#include "window/editorwindows.h"
#include "window/inspectorwiring.h"

#include "windowfixture.h"

namespace OpeningFixture {

using namespace Qt::StringLiterals;

const QString alphabet = u"abcdefghijklmnopqrstuvwxyz"_s;
// With characters an input method composes among the keys.
const QString composedAlphabet = u"abc\u00E4def\u65E5\u672Cghijklmnopqrstuvwxyz"_s;

// A keyboard as the desktop delivers it: each key reaches whatever widget of the window
// has the keyboard when the key comes, keys come between turns of the event loop, and the
// window handles whatever it was asked to do before them first. A character beyond ASCII
// comes as an input method commits it.
class Keyboard : public QObject {
public:
    Keyboard(QWindow* window, QString keys, int intervalMilliseconds)
        : m_window(window)
        , m_keys(std::move(keys))
    {
        m_timer.setInterval(intervalMilliseconds);
        connect(&m_timer, &QTimer::timeout, this, [this] { typeNext(); });
    }
    void start() { m_timer.start(); }
    // Types the next `count` keys now, one turn of the event loop apart.
    void type(int count)
    {
        for (int i = 0; i < count; ++i) {
            typeNext();
            QCoreApplication::processEvents();
        }
    }
    bool done() const { return m_typed == m_keys.size(); }

private:
    void typeNext()
    {
        if (done() || !m_window) {
            m_timer.stop();
            return;
        }
        const QChar key = m_keys.at(m_typed++);
        if (key.unicode() < 0x80) {
            QTest::keyClick(m_window.data(), key.toLatin1());
            return;
        }
        QInputMethodEvent commit;
        commit.setCommitString(key);
        QCoreApplication::sendEvent(m_window->focusObject(), &commit);
    }

    QPointer<QWindow> m_window;
    QString m_keys;
    qsizetype m_typed = 0;
    QTimer m_timer;
};

// A main window about to show, asked to open files as the desktop asks it (files given
// on the command line): once the window is ready.
struct OpeningWindow {
    QPointer<MainWindow> window = new MainWindow;
    ScriptedAsker asker;
    QMetaObject::Connection ready;

    explicit OpeningWindow(const QString& path)
        : OpeningWindow(QStringList{path})
    {
    }
    explicit OpeningWindow(const QStringList& paths)
    {
        content()->setAsker(&asker);
        ready = QObject::connect(
            &EditorWindows::shared(), &EditorWindows::windowReady, window, [this, paths](MainWindow* shown) {
                if (shown != window)
                    return;
                QObject::disconnect(ready);
                QVariantList more;
                for (const QString& path : paths.sliced(1))
                    more << QUrl::fromLocalFile(path);
                CommandBus::shared().post(
                    CommandNames::openFileFromOS, nullptr,
                    {{CommandNames::urlKey, QUrl::fromLocalFile(paths.first())},
                     {CommandNames::additionalURLsKey, more},
                     {CommandNames::targetWindowIDKey, QVariant::fromValue<quint64>(*content()->hostWindowID())}});
            });
    }
    ~OpeningWindow()
    {
        QObject::disconnect(ready);
        if (window)
            window->closeAfterGuard();
    }
    ContentView* content() const { return window->contentView(); }
    WorkspaceViewModel* model() const { return content()->viewModel(); }
    EditorTextView* view() const { return content()->editor()->textView(); }
    // Shows the window; the desktop hands it the keyboard.
    QWindow* show()
    {
        window->show();
        window->activateWindow();
        return window->windowHandle();
    }
    bool showsFile(const QString& path) const
    {
        const auto& document = model()->document();
        return document && document->fileURL() == std::optional<QString>(path) && !view()->isLoadingText();
    }
};

// Holds every read of the window's files of `fromBytes` and more until the answer is
// released; a read still held when the test ends is let go by it.
inline std::shared_ptr<QSemaphore> holdReads(OpeningWindow& w, qint64 fromBytes = 0)
{
    auto letGo = std::make_shared<QSemaphore>();
    w.model()->documentLoads().setBackgroundBytes(fromBytes);
    w.model()->documentLoads().setBeforeReadForTesting([letGo] { letGo->acquire(); });
    return letGo;
}

inline void typeKeys(QWindow* keyboard, const QString& keys)
{
    for (const QChar c : keys)
        QTest::keyClick(keyboard, c.toLatin1());
}

// Clicks the tab of the window's tab strip that shows the file, as the user does.
inline void clickTabOf(OpeningWindow& w, const QString& path)
{
    InspectorWiring::of(*w.content())->refreshNow();
    WorkspaceTabsView* strip = InspectorWiring::of(*w.content())->tabStrip();
    for (WorkspaceTabView* view : strip->tabViews()) {
        if (view->tab().document() && view->tab().document()->fileURL() == std::optional<QString>(path)) {
            QTest::mouseClick(view, Qt::LeftButton, {}, view->rect().center());
            return;
        }
    }
    QFAIL(qPrintable(u"no tab shows "_s + path));
}

// Clicks into the editor's text, where the caret stands, as the user does to type there.
inline void clickIntoTheText(OpeningWindow& w)
{
    EditorTextView* view = w.view();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->cursorRect().center());
}

// File > Save, as the window's menu item posts it (Ctrl+S is that item's key).
inline void save(OpeningWindow& w)
{
    CommandBus::shared().post(CommandNames::saveDocument, nullptr,
                              {{CommandNames::targetWindowIDKey, QVariant::fromValue<quint64>(*w.content()->hostWindowID())}});
}



// What the application's window access gives the scripting bridge: the selection of the
// editor in front when it shows the model's document.
class FrontEditorAccess : public ScriptingWindowAccess {
public:
    explicit FrontEditorAccess(ContentView* content)
        : m_content(content)
    {
    }
    std::optional<TextRange> selection(const WorkspaceViewModel& model) const override
    {
        const TextEditView* editor = m_content ? m_content->activeEditor() : nullptr;
        if (editor && editor->document() == model.document())
            return editor->textView()->selectedRange();
        return std::nullopt;
    }
    void openWithSystem(const QString&) override {}
    std::optional<QString> busyReason(const WorkspaceViewModel&) const override { return std::nullopt; }

private:
    QPointer<ContentView> m_content;
};


} // namespace OpeningFixture
