#include "testregistry.h"
#include "windowfixture.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QToolButton>

#include "documents/documentanalyzer.h"
#include "documents/documentproperty.h"
#include "documents/documentstatistics.h"
#include "documents/markdowndocument.h"
#include "editor/editortextview.h"
#include "editor/texteditview.h"
#include "panels/metadatasection.h"
#include "panels/rightinspectorpanel.h"
#include "window/activecolumnstatus.h"
#include "window/documentlinks.h"
#include "window/editorstatusstrip.h"
#include "window/inspectorwiring.h"

namespace tst_restingrefresh {

using namespace Qt::StringLiterals;

// What the status bar and the inspector show after typing, once the work that follows
// an edit (done on a pool thread) is in: the figures of the text as it is at the end.
class TestRestingRefresh : public QObject {
    Q_OBJECT
private slots:
    void figuresFollowABurstOfTyping();
    void typingWaitsForTheRestUnlessWhatItShowsChanged();
};

void TestRestingRefresh::figuresFollowABurstOfTyping()
{
    Window w;
    w.model()->updateContent(u"# Title\n\nSome words and www.example.com here.\n"_s);
    EditorTextView* text = w.content()->editor()->textView();
    text->moveCursor(QTextCursor::End);
    EditorStatusStrip* strip = w.content()->statusStrip();
    RightInspectorPanel* panel = InspectorWiring::of(*w.content())->panel();
    for (int burst = 0; burst < 3; ++burst) {
        QTest::keyClicks(text, u"more [[Link]] ada@example.org "_s);
        if (burst == 1)
            QTest::qWait(ActiveColumnStatus::wordCountRestMilliseconds + 50); // a pause mid-way
    }
    const QString final = w.model()->document()->content();
    const DocumentStatsCore expected = DocumentStatistics::compute(final);
    QTRY_COMPARE(strip->tokenButton()->text(), QString::number(EditorStatusStrip::tokenEstimate(expected.words)));
    QTRY_COMPARE(strip->linksButton()->text(), QString::number(DocumentLinks::collectLinks(final).size()));
    QTRY_COMPARE(panel->metadataSection()->badgeValue(0), QString::number(expected.words));
    QTRY_COMPARE(panel->metadataSection()->badgeValue(1), QString::number(expected.lines));
    QTRY_COMPARE(panel->metadataSection()->badgeValue(2), QString::number(expected.characters));
    QTRY_VERIFY(!w.content()->activeColumnStatus()->isCounting() && !panel->isRefreshingDocument());
    QCOMPARE(w.model()->document()->content(), final);
}

// The view model announces its properties and backlinks after every edit; the
// inspector works through the text only once typing rests, unless a property changed,
// which it shows at once.
void TestRestingRefresh::typingWaitsForTheRestUnlessWhatItShowsChanged()
{
    Window w;
    w.model()->updateContent(u"---\nstatus: draft\n---\n\n# Title\n\nSome words here.\n"_s);
    EditorTextView* text = w.content()->editor()->textView();
    RightInspectorPanel* panel = InspectorWiring::of(*w.content())->panel();
    MarkdownDocument& document = *w.model()->document();
    const auto shownStatus = [panel]() -> QString {
        for (const DocumentProperty& property : panel->inputs().properties)
            if (property.key() == u"status"_s)
                return property.value();
        return {};
    };
    QTRY_COMPARE(shownStatus(), u"draft"_s);
    text->moveCursor(QTextCursor::End);
    QTest::keyClicks(text, u"a"_s); // the first edit marks the window dirty
    QTRY_VERIFY(!w.content()->activeColumnStatus()->isCounting() && !panel->isRefreshingDocument());
    QTRY_VERIFY(DocumentAnalyzer::of(document).isCurrent());

    QSignalSpy analysed(&DocumentAnalyzer::of(document), &DocumentAnalyzer::analysed);
    QElapsedTimer clock;
    clock.start();
    QTest::keyClicks(text, u"b"_s);
    QTest::qWait(100);
    if (clock.elapsed() >= RightInspectorPanel::documentRestMilliseconds)
        QSKIP("the machine was too slow to tell a rest from typing");
    QCOMPARE(analysed.size(), 0);
    QTRY_VERIFY(!analysed.isEmpty()); // after the rest

    // A property typed into the front matter.
    QTextCursor cursor = text->textCursor();
    cursor.setPosition(u"---\nstatus: draft"_s.size());
    text->setTextCursor(cursor);
    QTest::keyClicks(text, u"s"_s);
    QTRY_COMPARE(shownStatus(), u"drafts"_s);
}

QUILLMERE_TEST_MAIN(TestRestingRefresh)
} // namespace tst_restingrefresh
#include "tst_restingrefresh.moc"
