#pragma once

// What the window tests share: a shown main window whose questions, panels and sheets
// the test answers.

#include <QTest>

#include <QDialog>
#include <QFile>
#include <QPointer>
#include <QTimer>
#include <functional>

#include "foundation/commandbus.h"
#include "settings/l10n.h"
#include "window/contentview.h"
#include "window/hostedsheet.h"
#include "window/mainwindow.h"
#include "workspace/asker.h"
#include "workspace/workspacefilepicker.h"
#include "workspace/workspaceviewmodel.h"

namespace {

// Answers the window's questions from a list, in order, and keeps every question. The
// error alert ("Action Failed") is answered with OK without taking an answer.
class ScriptedAsker : public Asker {
public:
    QList<Answer> answers;
    QList<Question> questions;
    QStringList errors;

    Answer ask(const Question& question) override
    {
        if (question.messageText == L10n::f(u"window.error_alert_title"_qs)) {
            errors << question.informativeText;
            return firstButton;
        }
        questions << question;
        return answers.isEmpty() ? secondButton : answers.takeFirst();
    }
};

// Gives the paths of a list to the panels, in order (none: cancelled), and keeps what
// each save panel proposed and the folder each panel opened in.
class ScriptedPicker : public WorkspaceFilePicker {
public:
    QList<std::optional<QString>> paths;
    QStringList proposedNames;
    QStringList saveFolders;
    QStringList openFolders; // of the open panels, files and folders alike
    int openPanels = 0;

    std::optional<QString> openFilePath(const QStringList&, const QString& folder) override
    {
        ++openPanels;
        openFolders << folder;
        return next();
    }
    std::optional<QString> openFolderPath(const QString& folder) override
    {
        openFolders << folder;
        return next();
    }
    std::optional<QString> saveFilePath(const QString& suggestedName, const QStringList&,
                                        const QString& folder) override
    {
        proposedNames << suggestedName;
        saveFolders << folder;
        return next();
    }

private:
    std::optional<QString> next() { return paths.isEmpty() ? std::nullopt : paths.takeFirst(); }
};

inline QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

inline bool write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// A shown main window whose questions and panels the test answers.
struct Window {
    QPointer<MainWindow> window = new MainWindow;
    ScriptedAsker asker;
    ScriptedPicker picker;
    QStringList openedExternally;
    QList<std::pair<FileOpenResult, QString>> converted;
    std::optional<QString> conversion = u"# Converted\n"_qs;

    Window()
    {
        content()->setAsker(&asker);
        content()->setFilePicker(&picker);
        content()->services().openWithDefaultApplication = [this](const QString& path) {
            openedExternally << path;
            return true;
        };
        content()->services().convertToMarkdown = [this](FileOpenResult kind, const QString& path) {
            converted << std::pair(kind, path);
            return conversion;
        };
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QTRY_VERIFY(content()->hostWindowID().has_value());
    }
    ~Window()
    {
        if (window)
            window->closeAfterGuard();
    }
    ContentView* content() const { return window->contentView(); }
    WorkspaceViewModel* model() const { return content()->viewModel(); }
    QString text() const { return model()->document()->content(); }
    // Loads a file into its own tab and edits it.
    void openModified(const QString& path, const QString& edit)
    {
        model()->loadDocumentInNewTab(path);
        model()->updateContent(edit);
    }
    WindowID id() const { return *content()->hostWindowID(); }
};

// Runs fn on the sheet of the window once it is up (sheets run their own event loop).
inline void whenSheetIsUp(ContentView* content, std::function<void(QDialog*)> fn)
{
    auto* poll = new QTimer(content);
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, content, [content, poll, fn] {
        if (QDialog* sheet = content->presentedSheet(); sheet && sheet->isVisible()) {
            poll->deleteLater();
            poll->stop();
            fn(sheet);
        }
    });
    poll->start();
}

// Types as the user would once a sheet has closed: the desktop activates the window
// again (the offscreen platform does not by itself), and the keys go to the widget that
// then has the keyboard.
inline void typeIntoTheWindow(Window& w, const QString& text)
{
    w.window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.window));
    QWidget* focused = QApplication::focusWidget();
    QVERIFY2(focused, "a widget of the window has the keyboard");
    QTest::keyClicks(focused, text);
}

// Where a control is cut off: by any widget between it and the window's content (the
// content included), with that widget's name; empty when it is whole.
inline QString clippedBy(QWidget* control, QWidget* content)
{
    for (QWidget* ancestor = control->parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
        const QRect inAncestor(control->mapTo(ancestor, QPoint(0, 0)), control->size());
        if (!ancestor->rect().contains(inAncestor))
            return ancestor->objectName().isEmpty() ? QString::fromLatin1(ancestor->metaObject()->className())
                                                    : ancestor->objectName();
        if (ancestor == content)
            break;
    }
    return {};
}

inline QVariantMap targeting(WindowID id)
{
    return {{CommandNames::targetWindowIDKey, QVariant::fromValue<quint64>(id)}};
}

// Presents the hosted sheet of the command in the window and runs fn on its view once it
// is up; the sheet is closed afterwards.
template <typename View>
void withSheet(Window& w, const QString& command, const std::function<void(View*, QDialog*)>& fn)
{
    bool ran = false;
    whenSheetIsUp(w.content(), [&](QDialog* dialog) {
        auto* sheet = qobject_cast<HostedSheet*>(dialog);
        View* view = sheet ? qobject_cast<View*>(sheet->content()) : nullptr;
        QVERIFY2(view, "the sheet shows its own view");
        // A sheet that closed itself meanwhile may be gone.
        const QPointer<QDialog> open(dialog);
        fn(view, dialog);
        ran = true;
        if (open && open->isVisible())
            open->reject();
    });
    CommandBus::shared().post(command, nullptr, targeting(w.id()));
    QTRY_VERIFY(ran);
    QTRY_VERIFY(!w.content()->presentedSheet());
}

} // namespace
