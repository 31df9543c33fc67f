#include "windowfixture.h"

#include <QToolButton>

#include "documents/documentstatistics.h"
#include "editor/editortextview.h"
#include "editor/texteditview.h"
#include "panels/metadatasection.h"
#include "panels/rightinspectorpanel.h"
#include "window/activecolumnstatus.h"
#include "window/documentlinks.h"
#include "window/editorstatusstrip.h"
#include "window/inspectorwiring.h"

using namespace Qt::StringLiterals;

// What the status bar and the inspector show after typing, once the work that follows
// an edit (done on a pool thread) is in: the figures of the text as it is at the end.
class TestRestingRefresh : public QObject {
    Q_OBJECT
private slots:
    void figuresFollowABurstOfTyping();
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

QTEST_MAIN(TestRestingRefresh)
#include "tst_restingrefresh.moc"
