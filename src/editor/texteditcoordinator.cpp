#include "texteditcoordinator.h"

#include <QHash>
#include <QMetaType>
#include <QPalette>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <algorithm>
#include <limits>

#include "dictationanchor.h"
#include "documents/markdowndocument.h"
#include "editortextview.h"
#include "findengine.h"
#include "foundation/commandbus.h"
#include "foundation/textrules.h"
#include "jsonlinter.h"
#include "linenumberview.h"
#include "settings/appsettings.h"
#include "foundation/hexcolor.h"
#include "texteditview.h"
#include "textformathelper.h"

namespace {

std::optional<qint64> integerValue(const QVariantMap& userInfo, const QString& key)
{
    return UserInfo::integer(userInfo, key);
}

// A user-info value that is a text; anything else counts as absent.
std::optional<QString> textValue(const QVariantMap& userInfo, const QString& key)
{
    const auto found = userInfo.constFind(key);
    if (found == userInfo.constEnd() || found->typeId() != QMetaType::QString)
        return std::nullopt;
    return found->toString();
}

QHash<QString, TextEditCoordinator::CommandAction>& actionTable()
{
    static QHash<QString, TextEditCoordinator::CommandAction> table = [] {
        QHash<QString, TextEditCoordinator::CommandAction> builtIn;
        builtIn.insert(QStringLiteral("applyUndo"), [](EditorTextView& view, const QVariantMap&) {
            view.undo();
            return true;
        });
        builtIn.insert(QStringLiteral("applyRedo"), [](EditorTextView& view, const QVariantMap&) {
            view.redo();
            return true;
        });
        builtIn.insert(QStringLiteral("jumpToLine"), [](EditorTextView& view, const QVariantMap& userInfo) {
            const std::optional<qint64> line = integerValue(userInfo, QStringLiteral("line"));
            if (!line || *line <= 0)
                return false;
            TextEditCoordinator::jumpToLine(*line, view);
            return true;
        });
        builtIn.insert(QStringLiteral("jumpToCharRange"), [](EditorTextView& view, const QVariantMap& userInfo) {
            const std::optional<qint64> location = integerValue(userInfo, QStringLiteral("location"));
            const std::optional<qint64> length = integerValue(userInfo, QStringLiteral("length"));
            if (!location || !length)
                return false;
            view.setSelectedRange(TextRange{*location, *length});
            view.ensureCursorVisible();
            view.setFocus(Qt::OtherFocusReason);
            return true;
        });
        builtIn.insert(QStringLiteral("clearFindHighlights"), [](EditorTextView& view, const QVariantMap&) {
            view.clearHighlights(EditorTextView::findHighlightKind);
            return true;
        });
        for (const auto& [name, action] : TextFormatHelper::commandActions())
            builtIn.insert(name, action);
        return builtIn;
    }();
    return table;
}

// TextEditCoordinator::caretRowColumn of the view's caret, without reading the text up
// to it: when every line of the document text ends in a separator of the editor text
// and every separator ends a line, the row is one more than the separators before the
// caret and the column counts from the last of them (a line holds no CR LF).
std::pair<qint64, qint64> caretRowColumnOf(const EditorTextView& view)
{
    const EditorTextMapping& mapping = view.mapping();
    if (mapping.frameMarkerCount() > 0 || mapping.inlineLineBreakCount() > 0)
        return TextEditCoordinator::caretRowColumn(view.documentText(), view.selectedRange().location);
    const qsizetype caret = std::clamp<qsizetype>(view.textCursor().selectionStart(), 0, mapping.editorText().size());
    const QList<qsizetype>& separators = mapping.separatorOffsets();
    const qsizetype before = std::lower_bound(separators.cbegin(), separators.cend(), caret) - separators.cbegin();
    const qsizetype lineStart = before > 0 ? separators[before - 1] + 1 : 0;
    return {qint64(before) + 1, qint64(caret - lineStart) + 1};
}

} // namespace

const QStringList& TextEditCoordinator::singleEditorCommands()
{
    static const QStringList names{
        QStringLiteral("applyBold"),         QStringLiteral("applyItalic"),         QStringLiteral("applyCode"),
        QStringLiteral("applyHeading1"),     QStringLiteral("applyHeading2"),       QStringLiteral("applyHeading3"),
        QStringLiteral("applyUndo"),         QStringLiteral("applyRedo"),           QStringLiteral("applyBulletList"),
        QStringLiteral("applyNumberedList"), QStringLiteral("applyQuote"),          QStringLiteral("applyLink"),
        QStringLiteral("applyHorizontalRule"), QStringLiteral("applyCodeBlock"),    QStringLiteral("jumpToLine"),
        QStringLiteral("jumpToCharRange"),
    };
    return names;
}

const QStringList& TextEditCoordinator::columnCommands()
{
    static const QStringList names{
        QStringLiteral("clearFindHighlights"),
        QStringLiteral("requestFindMatchCount"),
        QStringLiteral("findReplaceQuery"),
    };
    return names;
}

void TextEditCoordinator::setCommandAction(const QString& name, CommandAction action)
{
    actionTable().insert(name, std::move(action));
}

TextEditCoordinator::CommandAction TextEditCoordinator::commandAction(const QString& name)
{
    return actionTable().value(name);
}

TextEditCoordinator::TextEditCoordinator(TextEditView* pane)
    : QObject(pane)
    , m_pane(pane)
{
    m_scrollTrackingTimer.setSingleShot(true);
    m_scrollTrackingTimer.setInterval(250);
    connect(&m_scrollTrackingTimer, &QTimer::timeout, this, [this] {
        if (m_pane && m_ownTextView)
            emit m_pane->scrollChanged(double(m_ownTextView->verticalScrollBar()->value()));
    });
    FindEngine::installCommandActions();
    setupNotifications();
}

TextEditCoordinator::~TextEditCoordinator()
{
    for (const QMetaObject::Connection& connection : std::as_const(m_notificationObservers))
        disconnect(connection);
    m_scrollTrackingTimer.stop();
}

void TextEditCoordinator::setOwnTextView(EditorTextView* textView)
{
    if (m_ownTextView) {
        disconnect(m_ownTextView, nullptr, this, nullptr);
        m_ownTextView->setTextCommandHandler({});
    }
    m_ownTextView = textView;
    m_styledGeneration = ~quint64(0);
    m_restyleAll = true;
    if (!textView)
        return;
    textView->setTextCommandHandler([textView](TextCommand command) { return doCommand(*textView, command); });
    textView->setChangeCheck([this](TextRange range, const QString& replacement) {
        return shouldChangeText(range, replacement);
    });
    connect(textView, &EditorTextView::editorTextChanged, this, &TextEditCoordinator::textDidChange);
    connect(textView, &QPlainTextEdit::cursorPositionChanged, this, &TextEditCoordinator::textViewDidChangeSelection);
    connect(textView, &QPlainTextEdit::selectionChanged, this, &TextEditCoordinator::textViewDidChangeSelection);
}

// --- Notifications -------------------------------------------------------------------------

void TextEditCoordinator::setupNotifications()
{
    for (const QMetaObject::Connection& connection : std::as_const(m_notificationObservers))
        disconnect(connection);
    m_notificationObservers.clear();
    CommandBus& bus = CommandBus::shared();
    for (const QString& name : singleEditorCommands())
        m_notificationObservers.append(bus.observe(name, this, [this, name](const CommandNotification& notification) {
            runSingleEditorCommand(name, notification);
        }));
    for (const QString& name : columnCommands())
        m_notificationObservers.append(bus.observe(name, this, [this, name](const CommandNotification& notification) {
            runColumnCommand(name, notification);
        }));
}

void TextEditCoordinator::runSingleEditorCommand(const QString& name, const CommandNotification& notification)
{
    EditorTextView* view = m_ownTextView.data();
    if (!view)
        return;
    auto* target = qobject_cast<EditorTextView*>(notification.object.data());
    if (!target)
        target = EditorTextView::activeEditor();
    if (target != view)
        return;
    const CommandAction action = commandAction(name);
    if (!action)
        return;
    QPointer<EditorTextView> guard(view);
    if (!action(*view, notification.userInfo) || !guard)
        return;
    textDidChange();
}

void TextEditCoordinator::runColumnCommand(const QString& name, const CommandNotification& notification)
{
    EditorTextView* view = m_ownTextView.data();
    if (!view || !m_pane)
        return;
    const QVariantMap& info = notification.userInfo;
    const std::optional<QString> column = textValue(info, QStringLiteral("column"));
    const QString own = m_pane->columnName();
    if (name == QLatin1String("requestFindMatchCount")) {
        if (!textValue(info, QStringLiteral("query")) || !column || *column != own)
            return;
    } else if (name == QLatin1String("findReplaceQuery")) {
        const std::optional<QString> query = textValue(info, QStringLiteral("query"));
        if (!query || query->isEmpty() || !textValue(info, QStringLiteral("direction")))
            return;
        if (column && *column != own)
            return;
    } else if (column && *column != own) {
        return;
    }
    if (const CommandAction action = commandAction(name))
        action(*view, info);
}

// --- Edits, caret, scrolling -------------------------------------------------------------

void TextEditCoordinator::textDidChange()
{
    EditorTextView* view = m_ownTextView.data();
    if (!view || !m_pane)
        return;
    if (m_styledGeneration != view->textGeneration())
        applyDynamicFormatting(*view);
    if (!m_pane->storeViewText())
        return;
    const QString text = view->documentText();
    emit m_pane->textChanged(text);
    // JSON documents are checked once typing pauses, each under its own id.
    if (m_pane && m_pane->isJSON()) {
        const std::shared_ptr<MarkdownDocument>& document = m_pane->document();
        JSONLinter::shared().check(text, document ? std::optional<QUuid>(document->id()) : std::nullopt);
    }
}

std::pair<qint64, qint64> TextEditCoordinator::caretRowColumn(QStringView text, qsizetype location)
{
    const qsizetype end = std::clamp<qsizetype>(location, 0, text.size());
    qint64 row = 1;
    qsizetype lineStart = 0;
    for (qsizetype i = 0; i < end; ++i) {
        switch (text[i].unicode()) {
        case u'\r':
            if (i + 1 < end && text[i + 1] == u'\n')
                ++i;
            ++row;
            lineStart = i + 1;
            break;
        case u'\n':
        case 0x0085:
        case 0x2028:
        case 0x2029:
            ++row;
            lineStart = i + 1;
            break;
        default:
            break;
        }
    }
    return {row, qint64(end - lineStart) + 1};
}

void TextEditCoordinator::textViewDidChangeSelection()
{
    EditorTextView* view = m_ownTextView.data();
    if (!view || !m_pane)
        return;
    const auto [row, column] = caretRowColumnOf(*view);
    if (const std::shared_ptr<MarkdownDocument>& document = m_pane->document())
        if (document->cursorRow() != row || document->cursorColumn() != column)
            document->updateCursorPosition(row, column);
    emit m_pane->cursorChanged(row, column);
    if (m_lineNumberView)
        m_lineNumberView->update();
}

void TextEditCoordinator::jumpToLine(qint64 line, EditorTextView& view)
{
    const QString& text = view.documentText();
    const QList<TextRules::LineRange> lines = TextRules::enumerateLineRanges(text);
    qsizetype target = 0;
    if (line >= 1 && line <= lines.size())
        target = lines[line - 1].start;
    else if (line > 1)
        target = text.size();
    view.setSelectedRange(TextRange{target, 0});
    view.ensureCursorVisible();
    view.setFocus(Qt::OtherFocusReason);
}

void TextEditCoordinator::setupScrollTracking()
{
    if (m_scrollConnection)
        disconnect(m_scrollConnection);
    if (!m_ownTextView)
        return;
    m_scrollConnection = connect(m_ownTextView->verticalScrollBar(), &QScrollBar::valueChanged, this,
                                 [this] { m_scrollTrackingTimer.start(); });
}

// --- Dictation -----------------------------------------------------------------------------

bool TextEditCoordinator::shouldChangeText(TextRange range, const QString& replacement)
{
    EditorTextView* view = m_ownTextView.data();
    if (m_inDictationHijack || !view || !view->dictationAnchor())
        return true;
    const std::optional<TextRange> anchor = view->dictationAnchor();
    const std::optional<TextRange> target =
        DictationAnchor::redirectedInsertion(range, replacement.size(), anchor, view->documentLength());
    if (!target)
        return true;
    m_inDictationHijack = true;
    view->replaceCharacters(*target, replacement);
    m_inDictationHijack = false;
    view->setDictationAnchor(DictationAnchor::advanced(*target, replacement.size()));
    return false;
}

// --- Styling -------------------------------------------------------------------------------

MarkdownStyler::Mode TextEditCoordinator::styleMode() const
{
    if (m_pane && m_pane->isJSON())
        return MarkdownStyler::Mode::Json;
    if (m_pane && m_pane->isPlainText())
        return MarkdownStyler::Mode::PlainText;
    return MarkdownStyler::Mode::Markdown;
}

void TextEditCoordinator::updateTextStyling(EditorTextView& view)
{
    AppSettings& settings = m_pane ? m_pane->settings() : AppSettings::shared();
    const EditorTemplate& theme = settings.currentTemplate();
    const TemplateColors colors = settings.resolvedThemeColors();
    const double size = MarkdownStyler::baseFontSize(theme.id, settings.fontSize());
    const QFont font = MarkdownStyler::editorFont(theme.fonts, size);

    view.setFont(font);
    // Every character carries its colour in its format, so the palette's text colour
    // is free to be the caret's, which QPlainTextEdit draws in that colour.
    QPalette palette = view.palette();
    const QColor background = nsColorFromHex(colors.background);
    const QColor text = nsColorFromHex(colors.text);
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Base, background);
        palette.setColor(group, QPalette::Window, background);
        palette.setColor(group, QPalette::Text, nsColorFromHex(colors.cursor));
        palette.setColor(group, QPalette::Highlight, nsColorFromHex(colors.selection));
        palette.setColor(group, QPalette::HighlightedText, text);
    }
    view.setPalette(palette);

    m_baseFormat = QTextCharFormat();
    m_baseFormat.setFont(font, QTextCharFormat::FontPropertiesAll);
    m_baseFormat.setForeground(text);
    m_formats = MarkdownStyler::formats(colors, theme.fonts, size);
    m_hasFormats = true;

    m_restyleAll = true;
    applyDynamicFormatting(view);
    view.viewport()->update();
}

void TextEditCoordinator::applyBaseFormatOnly(EditorTextView& view, bool onlyTheLastEdit)
{
    // Above the styling limit: blocks keep what they had; a block whose text changed
    // length (or that is new) gets the base format, so every character has a colour.
    // Only an edited block can be such a block, so after one edit only the blocks it
    // touched need a look.
    QTextDocument* document = view.document();
    const std::optional<EditorTextMapping::Change>& edit = view.lastEditorChange();
    const bool bounded = onlyTheLastEdit && edit;
    const int end = document->characterCount() - 1;
    QTextBlock block = bounded ? document->findBlock(std::clamp(int(edit->position), 0, end)) : document->firstBlock();
    const QTextBlock last = bounded ? document->findBlock(std::clamp(int(edit->position + edit->added), 0, end))
                                    : QTextBlock();
    for (; block.isValid(); block = block.next()) {
        QTextLayout* layout = block.layout();
        const int length = block.length() - 1;
        const QList<QTextLayout::FormatRange> current = layout->formats();
        if (current.isEmpty() || current.first().start != 0 || current.first().length != length) {
            layout->setFormats({QTextLayout::FormatRange{0, length, m_baseFormat}});
            document->markContentsDirty(block.position(), block.length());
        }
        if (bounded && block == last)
            break;
    }
}

void TextEditCoordinator::applyDynamicFormatting(EditorTextView& view)
{
    if (!m_hasFormats) {
        updateTextStyling(view);
        return;
    }
    // One edit since the last styling, all of it reported: only what it touched.
    const std::optional<EditorTextMapping::Change>& edit = view.lastEditorChange();
    const bool oneEdit = !m_restyleAll && edit && m_styledGeneration + 1 == view.textGeneration();
    m_styledGeneration = view.textGeneration();
    m_restyleAll = false;
    if (!MarkdownStyler::isWithinStylingLimit(view.documentLength())) {
        m_restyler.reset();
        applyBaseFormatOnly(view, oneEdit);
        return;
    }
    if (oneEdit)
        m_restyler.noteEdit(edit->position, edit->removed, edit->added);
    else
        m_restyler.reset();
    const QString text = EditorTextMapping::lineFeedText(view.mapping().editorText());
    m_restyler.restyle(text, styleMode());
    applyLineFormats(view);
}

void TextEditCoordinator::applyLineFormats(EditorTextView& view)
{
    const QList<StyleSpans>& lines = m_restyler.lines();
    QTextDocument* document = view.document();
    QTextBlock block = document->firstBlock();
    qsizetype blockNumber = 0;
    QList<QTextLayout::FormatRange> ranges;
    // Blocks laid in a row are marked for layout together: marked one by one, each would
    // be laid out at once, also the many an opening fence restyles out of sight.
    int dirtyStart = -1;
    int dirtyEnd = -1;
    qsizetype lastDirtyLine = -2;
    const auto markDirty = [&] {
        if (dirtyStart >= 0)
            document->markContentsDirty(dirtyStart, dirtyEnd - dirtyStart);
        dirtyStart = -1;
    };
    for (const qsizetype line : m_restyler.changedLines()) {
        if (line >= lines.size())
            break;
        // Near lines by walking, far ones through the document's block index.
        if (line - blockNumber > 8) {
            block = document->findBlockByNumber(int(line));
        } else {
            while (blockNumber < line && block.isValid())
                block = block.next(), ++blockNumber;
        }
        blockNumber = line;
        if (!block.isValid())
            break;
        ranges.clear();
        ranges.append(QTextLayout::FormatRange{0, block.length() - 1, m_baseFormat});
        for (const StyleSpan& span : lines[line])
            ranges.append(QTextLayout::FormatRange{int(span.start), int(span.length), m_formats[int(span.role)]});
        QTextLayout* layout = block.layout();
        if (layout->formats() == ranges)
            continue;
        layout->setFormats(ranges);
        if (line != lastDirtyLine + 1)
            markDirty();
        if (dirtyStart < 0)
            dirtyStart = block.position();
        dirtyEnd = block.position() + block.length();
        lastDirtyLine = line;
    }
    markDirty();
}
