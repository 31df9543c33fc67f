// Times the live styling of the editor and prints the median and 99th percentile of
// each case. Budgets: restyle after one keystroke in a 50,000-character document under
// 4 ms (median) and 8 ms (p99); a keystroke in a 10 MB document (above the styling
// limit) under 2 ms; an opening code fence typed in the middle must not slow the
// keystrokes after it beyond those budgets.
//
// "Keystroke" cases run the way the editor does it: insert one character into an
// offscreen QPlainTextEdit, read its text in line-feed form, restyle through
// MarkdownRestyler and lay the formats of the changed lines onto their blocks.
// "Editor pane" cases send key presses to the text view of a TextEditView bound to a
// document: the caret is put at a random place first, and the time covers styling and
// storing the text in the document (and the viewport's paint where the name says so).
//
// Every editor-pane case is timed next to the same key presses on a bare QPlainTextEdit
// holding the same text, in the pane's font and viewport size (no styling, no gutter,
// no document), taken in turns with the pane's; the ratio of the two is the figure that
// holds on any machine. Budget for a key press with the viewport painted, in the
// 50,000-character note and in the 10 MB note: at most 1.5 times the bare widget.
//
// Run with no argument for every case, or with one group: styler, harness, pane or
// large (the 10 MB note).

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "documents/markdowndocument.h"
#include "editor/editortextview.h"
#include "editor/markdownrestyler.h"
#include "editor/markdownstyler.h"
#include "editor/texteditview.h"
#include "settings/editortemplate.h"

#include "markdownnote.h"

using namespace Qt::StringLiterals;

namespace {

struct Figures {
    double median = 0;
    double p99 = 0;
};

Figures summarize(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    const auto at = [&](double q) {
        return samples[std::min(samples.size() - 1, static_cast<size_t>(q * static_cast<double>(samples.size())))];
    };
    return {at(0.5), at(0.99)};
}

void report(const char* name, const std::vector<double>& samples, double budgetMedian, double budgetP99)
{
    const Figures f = summarize(samples);
    std::printf("%-58s median %7.3f ms   p99 %7.3f ms   (budget %g / %g ms, %zu runs)\n", name, f.median, f.p99,
                budgetMedian, budgetP99, samples.size());
}

QString lineFeedText(const QTextDocument& document)
{
    QString text = document.toRawText();
    text.replace(QChar(QChar::ParagraphSeparator), u'\n');
    return text;
}

// The editor's keystroke path on a QPlainTextEdit.
class EditorHarness {
public:
    explicit EditorHarness(const QString& text)
    {
        const EditorTemplate& theme = EditorTemplate::defaultTemplate();
        m_formats = MarkdownStyler::formats(theme.colors, theme.fonts, 14);
        m_edit.resize(900, 700);
        m_edit.setPlainText(text);
        QObject::connect(
            m_edit.document(), &QTextDocument::contentsChange, &m_edit,
            [this](int position, int removed, int added) { m_restyler.noteEdit(position, removed, added); });
        m_edit.show();
        restyle();
    }

    QPlainTextEdit& edit() { return m_edit; }

    void type(qsizetype position, const QString& characters)
    {
        QTextCursor cursor(m_edit.document());
        cursor.setPosition(static_cast<int>(position));
        cursor.insertText(characters);
        restyle();
        if (m_repaint)
            m_edit.viewport()->repaint();
    }

    // Also lay out and paint the viewport after each keystroke, as the screen would.
    void setRepaint(bool repaint) { m_repaint = repaint; }

    void restyle()
    {
        QTextDocument* document = m_edit.document();
        if (!MarkdownStyler::isWithinStylingLimit(document->characterCount() - 1))
            return;
        m_restyler.restyle(lineFeedText(*document), MarkdownStyler::Mode::Markdown);
        const QList<StyleSpans>& lines = m_restyler.lines();
        QTextBlock block = document->firstBlock();
        int blockNumber = 0;
        for (qsizetype line : m_restyler.changedLines()) {
            if (line < blockNumber)
                continue;
            if (line - blockNumber > 8) {
                block = document->findBlockByNumber(static_cast<int>(line));
            } else {
                while (blockNumber < line)
                    block = block.next(), ++blockNumber;
            }
            blockNumber = static_cast<int>(line);
            if (!block.isValid())
                break;
            QList<QTextLayout::FormatRange> ranges;
            ranges.reserve(lines[line].size());
            for (const StyleSpan& span : lines[line])
                ranges.append({static_cast<int>(span.start), static_cast<int>(span.length),
                               m_formats[static_cast<int>(span.role)]});
            block.layout()->setFormats(ranges);
            document->markContentsDirty(block.position(), block.length());
        }
    }

private:
    QPlainTextEdit m_edit;
    MarkdownRestyler m_restyler;
    MarkdownStyler::FormatTable m_formats;
    bool m_repaint = false;
};

template <typename F>
std::vector<double> timeRuns(int runs, F&& body)
{
    std::vector<double> samples;
    samples.reserve(static_cast<size_t>(runs));
    QElapsedTimer timer;
    for (int i = 0; i < runs; ++i) {
        timer.start();
        body(i);
        samples.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    return samples;
}

// Positions between two letters, spread over the text, last first: typing at each in
// turn leaves the positions still to come where they were.
std::vector<qsizetype> typingPositions(const QString& text, int count)
{
    std::mt19937 random(7u);
    std::vector<qsizetype> positions;
    while (static_cast<int>(positions.size()) < count) {
        const qsizetype p = static_cast<qsizetype>(random() % static_cast<unsigned>(text.size() - 2)) + 1;
        if (text[p - 1].isLetter() && text[p].isLetter())
            positions.push_back(p);
    }
    std::sort(positions.begin(), positions.end(), std::greater<>());
    return positions;
}

void pressKey(QWidget* target, Qt::Key key, const QString& text)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &release);
}

// An editor pane bound to a document, shown. The document holds the only copy of its
// text, as one loaded from a file does.
struct ShownPane {
    explicit ShownPane(QString content)
        : document(std::make_shared<MarkdownDocument>(u"Note"_s, content, Timestamp::now()))
    {
        content.clear();
        pane = std::make_unique<TextEditView>(document);
        pane->resize(900, 700);
        pane->show();
        QCoreApplication::processEvents();
        // A long text comes into the view in pieces, one per turn of the event loop:
        // the cases start once it is all there.
        while (pane->textView()->isLoadingText())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QCoreApplication::processEvents();
    }
    EditorTextView* view() const { return pane->textView(); }

    std::shared_ptr<MarkdownDocument> document;
    std::unique_ptr<TextEditView> pane;
};

// The baseline: a bare QPlainTextEdit with the pane's text, font, wrapping and viewport
// size, shown.
struct BareEdit {
    explicit BareEdit(const ShownPane& shown)
    {
        EditorTextView* view = shown.view();
        edit.setFont(view->font());
        edit.setLineWrapMode(view->lineWrapMode());
        edit.setHorizontalScrollBarPolicy(view->horizontalScrollBarPolicy());
        edit.setVerticalScrollBarPolicy(view->verticalScrollBarPolicy());
        edit.setPlainText(view->toPlainText());
        edit.resize(view->size());
        edit.show();
        QCoreApplication::processEvents();
        // The same viewport, whatever the frames and margins around it.
        const QSize wanted = view->viewport()->size();
        edit.resize(edit.size() + wanted - edit.viewport()->size());
        QCoreApplication::processEvents();
    }
    QPlainTextEdit edit;
};

struct Timed {
    std::vector<double> pane;
    std::vector<double> bare;
};

// Key presses at the same places of the pane and of its bare baseline, in turns.
// The pane's paint covers its viewport and its line-number gutter, which a key press
// marks for painting as well; the bare widget's its viewport.
Timed paneKeystrokes(ShownPane& shown, int runs, bool repaint, const QString& key = u"x"_s)
{
    EditorTextView* view = shown.view();
    BareEdit bare(shown);
    const auto positions = typingPositions(view->toPlainText(), runs);
    Timed timed;
    const auto press = [&](QPlainTextEdit* target, QWidget* gutter, int i) {
        QTextCursor cursor = target->textCursor();
        cursor.setPosition(static_cast<int>(positions[static_cast<size_t>(i)]));
        target->setTextCursor(cursor);
        QElapsedTimer timer;
        timer.start();
        pressKey(target, Qt::Key_X, key);
        if (repaint) {
            target->viewport()->repaint();
            if (gutter && gutter->isVisible())
                gutter->repaint();
        }
        return static_cast<double>(timer.nsecsElapsed()) / 1e6;
    };
    QWidget* gutter = shown.pane->lineNumberView();
    for (int i = 0; i < runs; ++i) {
        timed.pane.push_back(press(view, gutter, i));
        timed.bare.push_back(press(&bare.edit, nullptr, i));
    }
    return timed;
}

Timed paneKeystrokes(QString content, int runs, bool repaint)
{
    ShownPane shown(std::move(content));
    return paneKeystrokes(shown, runs, repaint);
}

// The pane's figures, the bare widget's and their ratios; the budget applies to the
// ratios.
void reportAgainstBare(const char* name, const Timed& timed, double budgetRatio)
{
    const Figures pane = summarize(timed.pane);
    const Figures bare = summarize(timed.bare);
    std::printf("%-58s median %7.3f ms   p99 %7.3f ms   (%zu runs)\n", name, pane.median, pane.p99, timed.pane.size());
    std::printf("%-58s median %7.3f ms   p99 %7.3f ms\n", "    bare QPlainTextEdit, same text, font and viewport",
                bare.median, bare.p99);
    std::printf("%-58s median %7.2f      p99 %7.2f      (budget %g)\n", "    ratio pane / bare",
                pane.median / bare.median, pane.p99 / bare.p99, budgetRatio);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The editor pane reads the settings: keep them away from the user's own.
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + u"/config"_s).toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + u"/data"_s).toUtf8());
    QApplication app(argc, argv);

    // One group of cases only, when named: styler, harness, pane or large.
    const QString only = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    const auto runs = [&](const char* group) { return only.isEmpty() || only == QLatin1String(group); };

    // Leaves room for the characters typed below, so that every case stays within the
    // styling limit.
    const QString note = generateMarkdown(MarkdownStyler::maximumStyledLength - 1200);

    if (runs("styler")) {
        report("spans() of a 50,000-character note (whole text)",
               timeRuns(300, [&](int) { (void)MarkdownStyler::spans(note); }), 4, 8);
        report("lineSpans() of a 50,000-character note (whole text)",
               timeRuns(300, [&](int) { (void)MarkdownStyler::lineSpans(note); }), 4, 8);

        MarkdownRestyler restyler;
        restyler.restyle(note, MarkdownStyler::Mode::Markdown);
        QString text = note;
        const auto positions = typingPositions(note, 400);
        report("MarkdownRestyler, one character typed (no view)",
               timeRuns(400,
                        [&](int i) {
                            text.insert(positions[static_cast<size_t>(i)], u'x');
                            restyler.restyle(text, MarkdownStyler::Mode::Markdown);
                        }),
               4, 8);
    }

    if (runs("harness")) {
        EditorHarness harness(note);
        const auto positions = typingPositions(note, 400);
        report("keystroke in QPlainTextEdit (insert, restyle, apply)",
               timeRuns(300, [&](int i) { harness.type(positions[static_cast<size_t>(i)], u"x"_s); }), 4, 8);
        harness.setRepaint(true);
        harness.edit().centerCursor();
        report("keystroke as above, plus layout and paint of the viewport",
               timeRuns(100, [&](int i) { harness.type(positions[static_cast<size_t>(300 + i)], u"x"_s); }), 4, 8);
        harness.setRepaint(false);

        // An opening fence typed in the middle of the note, one key at a time, then
        // more typing below it.
        const qsizetype middle = harness.edit().document()->findBlock(static_cast<int>(note.size() / 2)).position();
        const QStringList fenceKeys = {u"`"_s, u"`"_s, u"`"_s, u"\n"_s};
        report("typing an opening fence in the middle (each key)",
               timeRuns(4, [&](int i) { harness.type(middle + i, fenceKeys[i]); }), 4, 8);
        const QString after = harness.edit().toPlainText();
        const auto laterPositions = typingPositions(after, 400);
        report("keystroke after the fence (insert, restyle, apply)",
               timeRuns(300, [&](int i) { harness.type(laterPositions[static_cast<size_t>(i)], u"y"_s); }), 4, 8);
        if (!MarkdownStyler::isWithinStylingLimit(harness.edit().document()->characterCount() - 1))
            std::printf("(the note outgrew the styling limit: the figures above are not meaningful)\n");
        report("keystroke inside the fenced block, right after the fence",
               timeRuns(200, [&](int i) { harness.type(middle + 4 + i, u"z"_s); }), 4, 8);
    }

    if (runs("pane")) {
        reportAgainstBare("editor pane: key press in a 50,000-character note", paneKeystrokes(note, 200, false), 1.5);
        reportAgainstBare("editor pane: key press and viewport paint, 50,000 characters",
                          paneKeystrokes(note, 200, true), 1.5);

        // The opening fence typed as key presses in the middle of the note, then key
        // presses below it, with paint.
        ShownPane shown(note);
        EditorTextView* view = shown.view();
        const int middle = view->document()->findBlock(static_cast<int>(note.size() / 2)).position();
        QTextCursor cursor = view->textCursor();
        cursor.setPosition(middle);
        view->setTextCursor(cursor);
        view->centerCursor();
        const QList<std::pair<Qt::Key, QString>> fenceKeys = {{Qt::Key_QuoteLeft, u"`"_s},
                                                              {Qt::Key_QuoteLeft, u"`"_s},
                                                              {Qt::Key_QuoteLeft, u"`"_s},
                                                              {Qt::Key_Return, u"\r"_s}};
        report("editor pane: opening fence typed in the middle, with paint (each key)",
               timeRuns(4,
                        [&](int i) {
                            pressKey(view, fenceKeys[i].first, fenceKeys[i].second);
                            view->viewport()->repaint();
                        }),
               4, 8);
        reportAgainstBare("editor pane: key press and paint after the fence", paneKeystrokes(shown, 200, true, u"y"_s),
                          1.5);
        if (!MarkdownStyler::isWithinStylingLimit(shown.document->content().size()))
            std::printf("(the note outgrew the styling limit: the figures above are not meaningful)\n");
    }

    if (runs("large")) {
        {
            QString big = generateMarkdown(10 * 1024 * 1024);
            EditorHarness harness(big);
            big.clear();
            const QString text = harness.edit().toPlainText();
            const auto positions = typingPositions(text, 200);
            report("keystroke in a 10 MB note (above the limit)",
                   timeRuns(200, [&](int i) { harness.type(positions[static_cast<size_t>(i)], u"x"_s); }), 2, 2);
        }
        reportAgainstBare("editor pane: key press in a 10 MB note",
                          paneKeystrokes(generateMarkdown(10 * 1024 * 1024), 100, false), 1.5);
        {
            // Typing on in one place, in the middle of the note, where an edit moves the
            // most text.
            ShownPane shown(generateMarkdown(10 * 1024 * 1024));
            EditorTextView* view = shown.view();
            BareEdit bare(shown);
            const int middle = view->document()->findBlock(view->document()->characterCount() / 2).position();
            for (QPlainTextEdit* edit : {static_cast<QPlainTextEdit*>(view), &bare.edit}) {
                QTextCursor cursor = edit->textCursor();
                cursor.setPosition(middle);
                edit->setTextCursor(cursor);
            }
            Timed timed;
            for (int i = 0; i < 200; ++i) {
                timed.pane.push_back(timeRuns(1, [&](int) { pressKey(view, Qt::Key_X, u"x"_s); }).front());
                timed.bare.push_back(timeRuns(1, [&](int) { pressKey(&bare.edit, Qt::Key_X, u"x"_s); }).front());
            }
            reportAgainstBare("editor pane: key presses in a row, middle of a 10 MB note", timed, 1.5);
        }
        reportAgainstBare("editor pane: key press and viewport paint, 10 MB note",
                          paneKeystrokes(generateMarkdown(10 * 1024 * 1024), 100, true), 1.5);
    }
    return 0;
}
