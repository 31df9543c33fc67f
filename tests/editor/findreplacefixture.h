#pragma once

// What the tests of find and replace share: documents, panes of one or two columns,
// a recorder of the notifications, and a count of beeps.

#include <QApplication>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTextDocument>
#include <QVBoxLayout>
#include <QTest>
#include <memory>
#include "documents/markdowndocument.h"
#include "editor/editortextview.h"
#include "editor/findcontroller.h"
#include "editor/findengine.h"
#include "editor/findhighlights.h"
#include "editor/findnotifications.h"
#include "editor/findpanestate.h"
#include "editor/findreplacebarmodel.h"
#include "editor/findrequest.h"
#include "editor/texteditview.h"
#include "foundation/commandbus.h"
#include "settings/l10n.h"
#include "testenvironment.h"

namespace findreplacefixture {

using namespace Qt::StringLiterals;

using Direction = FindRequest::Direction;

// The beeps of every pane's find controller since the test function began.
inline int beeps = 0;

constexpr Timestamp loadedAt = Timestamp::fromSecondsSinceReference(1000);

inline std::shared_ptr<MarkdownDocument> makeDocument(const QString& content)
{
    return std::make_shared<MarkdownDocument>(u"Note"_s, content, loadedAt);
}

// A window with one editor pane per column tag ("single" stands for no tag).
struct Panes {
    explicit Panes(const QStringList& contents, const QStringList& columns = {u"single"_s})
    {
        window.resize(800, 480);
        auto* layout = new QVBoxLayout(&window);
        for (qsizetype i = 0; i < columns.size(); ++i) {
            documents.append(makeDocument(contents.value(i)));
            auto* pane = new TextEditView(documents.last(), nullptr, &window);
            pane->coordinator()->findController().setBeep([] { ++beeps; });
            if (columns[i] != u"single"_s)
                pane->setSplitColumnTag(columns[i]);
            layout->addWidget(pane);
            panes.append(pane);
        }
        window.show();
    }
    EditorTextView* view(qsizetype i = 0) const { return panes[i]->textView(); }
    FindController& find(qsizetype i = 0) const { return panes[i]->coordinator()->findController(); }
    const QList<FindHighlights::Mark>& marks(qsizetype i = 0) const { return find(i).highlights()->marks(); }

    QWidget window;
    QList<std::shared_ptr<MarkdownDocument>> documents;
    QList<TextEditView*> panes;
};

// The notifications of one name, as posted.
struct Recorder {
    explicit Recorder(const QString& name)
    {
        context = std::make_unique<QObject>();
        CommandBus::shared().observe(name, context.get(), [this](const CommandNotification& notification) {
            received.append(notification.userInfo);
        });
    }
    std::unique_ptr<QObject> context;
    QList<QVariantMap> received;
};

inline QVariantMap query(const QString& column, const QString& text, const QString& direction, const QString& replacement = {},
                         bool regex = false)
{
    return {{u"column"_s, column},   {u"query"_s, text},  {u"replacement"_s, replacement}, {u"caseSensitive"_s, false},
            {u"wholeWord"_s, false}, {u"regex"_s, regex}, {u"direction"_s, direction}};
}

class FindReplaceTest : public QObject {
protected:
    void initTestCase();
    void init();
};

inline void FindReplaceTest::initTestCase()
{
    TestEnvironment::isolate();
    // The bar's literal texts in the language they are written in.
    L10n::setOverrideLanguage(AppLanguage::de);
    qRegisterMetaType<TextRange>();
}

inline void FindReplaceTest::init()
{
    beeps = 0;
}

} // namespace findreplacefixture
