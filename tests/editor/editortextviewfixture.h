#pragma once

// What the tests of the editor's text view share: documents, panes around a view, a
// suggestion source the test fills, and marked selections.

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QPlainTextEdit>
#include <QHBoxLayout>
#include <QMimeData>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalSpy>
#include <QGlyphRun>
#include <QRawFont>
#include <QTextBlock>
#include <QTextLayout>
#include <QVBoxLayout>
#include <QTest>
#include <memory>
#include "conversion/mdfmt/hebrewface.h"
#include "documents/markdowndocument.h"
#include "editor/autocompletesource.h"
#include "editor/dictationanchor.h"
#include "editor/editortextview.h"
#include "editor/linenumberview.h"
#include "editor/livestyling.h"
#include "editor/markdownstyler.h"
#include "editor/texteditcoordinator.h"
#include "editor/texteditview.h"
#include "foundation/commandbus.h"
#include "foundation/hexcolor.h"
#include "settings/appsettings.h"
#include "settings/l10n.h"
#include "settings/settingkey.h"
#include "testenvironment.h"

namespace editortextviewfixture {

using namespace Qt::StringLiterals;

constexpr Timestamp loadedAt = Timestamp::fromSecondsSinceReference(1000);

inline std::shared_ptr<MarkdownDocument> makeDocument(const QString& content)
{
    return std::make_shared<MarkdownDocument>(u"Note"_s, content, loadedAt);
}

// A window holding one pane, shown.
struct SinglePane {
    explicit SinglePane(const QString& content)
        : document(makeDocument(content))
    {
        window.resize(640, 420);
        auto* layout = new QVBoxLayout(&window);
        pane = new TextEditView(document, nullptr, &window);
        layout->addWidget(pane);
        window.show();
    }
    EditorTextView* view() const { return pane->textView(); }

    std::shared_ptr<MarkdownDocument> document;
    QWidget window;
    TextEditView* pane = nullptr;
};

// A suggestion provider that only records what the editor asks of it.
class FakeSource : public AutocompleteSource {
public:
    QStringList texts;
    bool shown = false;
    int selected = 0;
    int nextCalls = 0;
    int previousCalls = 0;
    int clears = 0;
    int panels = 0;
    int requests = 0;
    QStringList lastRequest;

    void requestSuggestions(const QString& documentId, const QString& before, const QString& after,
                            const QString& language, const QString& tone) override
    {
        ++requests;
        lastRequest = {documentId, before, after, language, tone};
    }
    QStringList suggestionTexts() const override { return texts; }
    bool showSuggestions() const override { return shown; }
    std::optional<QString> selectedSuggestionText() const override
    {
        if (selected < 0 || selected >= texts.size())
            return std::nullopt;
        return texts[selected];
    }
    void selectNext() override { ++nextCalls; }
    void selectPrevious() override { ++previousCalls; }
    void clearSuggestions() override
    {
        ++clears;
        texts.clear();
        shown = false;
        emit showSuggestionsChanged(false);
    }
    QWidget* createPanel(ApplyHandler, const PanelStyle&, QWidget* parent) override
    {
        ++panels;
        return new QWidget(parent);
    }
    void publish(const QStringList& suggestions)
    {
        texts = suggestions;
        shown = true;
        emit suggestionsChanged();
        emit showSuggestionsChanged(true);
    }
};

// The middle of the character at a document offset, in viewport coordinates.
inline QPoint pointOfCharacter(EditorTextView* view, qsizetype documentOffset)
{
    QTextCursor cursor(view->document());
    cursor.setPosition(view->toEditorPosition(documentOffset));
    const QRect left = view->cursorRect(cursor);
    cursor.setPosition(cursor.position() + 1);
    const QRect right = view->cursorRect(cursor);
    return QPoint((left.left() + right.left()) / 2, left.center().y());
}

// A text with "^" where a selection's anchor stands and "@" where the caret stands (the
// anchor with it when there is no "^"): the text without them, the anchor and the caret.
struct MarkedText {
    QString text;
    qsizetype anchor = 0;
    qsizetype caret = 0;
};

inline MarkedText unmarked(QString marked)
{
    const qsizetype anchorMark = marked.indexOf(u'^');
    const qsizetype caretMark = marked.indexOf(u'@');
    MarkedText result;
    result.caret = caretMark - (anchorMark >= 0 && anchorMark < caretMark ? 1 : 0);
    result.anchor = anchorMark < 0 ? result.caret : anchorMark - (caretMark < anchorMark ? 1 : 0);
    result.text = marked.remove(u'^').remove(u'@');
    return result;
}

// The caret and anchor of a view, in document offsets.
inline std::pair<qsizetype, qsizetype> selectionEnds(const EditorTextView& view)
{
    const QTextCursor cursor = view.textCursor();
    return {view.toDocumentOffset(cursor.anchor()), view.toDocumentOffset(cursor.position())};
}

inline void placeSelection(EditorTextView& view, const MarkedText& marked)
{
    QTextCursor cursor(view.document());
    cursor.setPosition(view.toEditorPosition(marked.anchor));
    cursor.setPosition(view.toEditorPosition(marked.caret), QTextCursor::KeepAnchor);
    view.setTextCursor(cursor);
}

// The families that draw the characters of a block's text from `start` on, `length` long.
inline QStringList familiesDrawing(const QTextBlock& block, int start, int length)
{
    QStringList families;
    for (const QTextLine line = block.layout()->lineAt(0); const QGlyphRun& run : line.glyphRuns(start, length))
        if (!families.contains(run.rawFont().familyName()))
            families.append(run.rawFont().familyName());
    return families;
}

// Where the lines of a view lie: per block, the top of each line and the block's height.
struct LinePlaces {
    QList<QList<qreal>> lineTops;
    QList<qreal> blockHeights;
};

inline LinePlaces linePlaces(const EditorTextView* view)
{
    LinePlaces places;
    const QAbstractTextDocumentLayout* layout = view->document()->documentLayout();
    for (QTextBlock block = view->document()->firstBlock(); block.isValid(); block = block.next()) {
        places.blockHeights.append(layout->blockBoundingRect(block).height());
        QList<qreal> tops;
        for (int i = 0; i < block.layout()->lineCount(); ++i)
            tops.append(block.layout()->lineAt(i).y());
        places.lineTops.append(tops);
    }
    return places;
}

// Every block's formats, for comparing the styling of two views.
inline QList<QList<QTextLayout::FormatRange>> blockFormats(const EditorTextView* view)
{
    QList<QList<QTextLayout::FormatRange>> formats;
    for (QTextBlock block = view->document()->firstBlock(); block.isValid(); block = block.next())
        formats.append(block.layout()->formats());
    return formats;
}

// One edit of the kinds typing and commands make, somewhere in the text.
inline void randomEdit(EditorTextView* view, QRandomGenerator& random, const QString& lineBreak)
{
    const qsizetype length = view->documentLength();
    const qsizetype location = random.bounded(int(length) + 1);
    QTextBlock block = view->document()->findBlock(view->toEditorPosition(location));
    const qsizetype lineStart = view->toDocumentOffset(block.position());
    switch (random.bounded(9)) {
    case 0:
    case 1:
        view->setSelectedRange(TextRange{location, 0});
        QTest::keyClicks(view, u"ab"_s);
        break;
    case 2: // Return, which continues a list item
        view->setSelectedRange(TextRange{location, 0});
        QTest::keyClick(view, Qt::Key_Return);
        break;
    case 3: // Backspace at the start of a line joins it to the one before
        view->setSelectedRange(TextRange{lineStart, 0});
        QTest::keyClick(view, Qt::Key_Backspace);
        break;
    case 4: // a selection over a few lines replaced by typing
        view->setSelectedRange(TextRange{lineStart, qsizetype(random.bounded(80))});
        QTest::keyClicks(view, u"z"_s);
        break;
    case 5: // text with line breaks of both kinds put in by a command
        view->replaceCharacters(TextRange{location, qsizetype(random.bounded(3))},
                                u"one"_s + lineBreak + u"two\nthree\r\nfour"_s);
        break;
    case 6: view->undo(); break;
    case 7: view->redo(); break;
    case 8: { // a stretch replaced by the same text, line breaks and all
        const qsizetype count = std::min<qsizetype>(40, length - lineStart);
        view->replaceCharacters(TextRange{lineStart, count}, view->documentText().sliced(lineStart, count));
        break;
    }
    }
}

// The blocks with a block-quote bar, as one match over the whole text finds them.
inline QList<int> barsOfWholeText(const QString& editorText)
{
    static const QRegularExpression quote(
        u"^>\\s*.+$"_s, QRegularExpression::MultilineOption | QRegularExpression::UseUnicodePropertiesOption);
    const QString text = EditorTextMapping::lineFeedText(editorText);
    QList<int> blocks;
    for (const QRegularExpressionMatch& match : quote.globalMatch(text))
        blocks.append(int(QStringView(text).first(match.capturedStart()).count(u'\n')));
    return blocks;
}

class EditorTextViewTest : public QObject {
protected:
    void initTestCase();
};

inline void EditorTextViewTest::initTestCase()
{
    TestEnvironment::isolate();
    qRegisterMetaType<TextRange>();
}

} // namespace editortextviewfixture
