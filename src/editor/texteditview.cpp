#include "texteditview.h"

#include <QAction>
#include <QApplication>
#include <QFontDatabase>
#include <QLabel>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <utility>

#include "documents/markdowndocument.h"
#include "editortextview.h"
#include "findbarslot.h"
#include "findnotifications.h"
#include "findreplacebar.h"
#include "foundation/commandbus.h"
#include "foundation/hexcolor.h"
#include "foundation/textsplice.h"
#include <QTextDocument>
#include "linenumberview.h"
#include "settings/appsettings.h"
#include "settings/l10n.h"
#include "settings/settingkey.h"

namespace {

QFont gutterFont(double fontSize)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(std::max(1, int(std::lround(std::max(fontSize - 2.0, 8.0)))));
    return font;
}

QColor gutterTextColor(const TemplateColors& colors)
{
    QColor color = nsColorFromHex(colors.text);
    color.setAlphaF(0.55f);
    return color;
}

QString decimal(double value)
{
    return QString::number(value, 'g', 17);
}

// Whether a change of settings concerns styleSignature().
bool concernsStyle(const QString& setting)
{
    return SettingKey::concerns(setting,
                                {SettingKey::currentTemplate, SettingKey::fontSize, SettingKey::lineSpacing,
                                 SettingKey::editorPadding, SettingKey::colorScheme,
                                 SettingKey::templatesFollowSystemAppearance});
}

} // namespace

TextEditView::TextEditView(std::shared_ptr<MarkdownDocument> document, AppSettings* settings, QWidget* parent)
    : QWidget(parent)
    , m_settings(settings ? settings : &AppSettings::shared())
{
    m_coordinator = new TextEditCoordinator(this);

    m_textView = new EditorTextView(this);
    m_coordinator->setOwnTextView(m_textView);
    m_textView->setSettings(m_settings);
    m_textView->setSplitColumnTag(m_splitColumnTag);
    connect(m_textView, &EditorTextView::openWikilinkRequested, this, &TextEditView::openWikilink);
    m_textView->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    configureTextContainer();
    m_textView->setTextPadding(m_settings->editorPadding());

    const TemplateColors colors = m_settings->resolvedThemeColors();
    m_lineNumberView = new LineNumberView(m_textView, gutterFont(m_settings->fontSize()), gutterTextColor(colors),
                                          nsColorFromHex(colors.background), m_textView);
    m_coordinator->setLineNumberView(m_lineNumberView);
    m_textView->setGutter(m_lineNumberView);
    m_textView->setGutterVisible(m_settings->showLineNumbers());

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_findBarSlot = new FindBarSlot(this);
    layout->addWidget(m_findBarSlot);
    m_loadingStrip = new QLabel(this);
    m_loadingStrip->setObjectName(QStringLiteral("loadingStrip"));
    m_loadingStrip->setAlignment(Qt::AlignCenter);
    m_loadingStrip->setContentsMargins(8, 4, 8, 4);
    m_loadingStrip->hide();
    layout->addWidget(m_loadingStrip);
    connect(m_textView, &EditorTextView::textLoadingChanged, this, &TextEditView::textLoadingChanged);
    connect(m_textView, &EditorTextView::textLoadProgressed, this, &TextEditView::showLoadProgress);
    layout->addWidget(m_textView);
    setFocusProxy(m_textView);

    CommandBus::shared().observe(FindNotifications::openFindBar, this, [this](const CommandNotification& notification) {
        auto* target = qobject_cast<EditorTextView*>(notification.object.data());
        if (!target)
            target = EditorTextView::activeEditor();
        if (target == m_textView)
            showFindBar(FindNotifications::showReplace(notification.userInfo));
    });

    m_coordinator->setupScrollTracking();
    connect(m_settings, &AppSettings::changed, this, &TextEditView::settingChanged);

    setDocument(std::move(document));
}

TextEditView::~TextEditView()
{
    // A long paste going in lands whole in its note first.
    m_textView->finishPasteUnderWay();
    // The bars point at m_findState; they go before it does.
    delete m_findBarSlot;
}

void TextEditView::setDocument(std::shared_ptr<MarkdownDocument> document)
{
    if (m_documentConnection)
        disconnect(m_documentConnection);
    if (m_historyRewriteConnection)
        disconnect(m_historyRewriteConnection);
    if (m_drainedConnection)
        disconnect(m_drainedConnection);
    if (document != m_document) {
        // A long paste going in lands whole in the note it was given to.
        m_textView->finishPasteUnderWay();
        m_sync.changesWaiting = 0;
        // A note left while its text still comes in, with input held for it, is shown
        // afresh when it is shown again, as a note whose text was in.
        if (m_document)
            m_textView->noteTextLeft();
    }
    m_document = std::move(document);
    m_sync.equal.reset();
    if (m_document) {
        m_documentConnection =
            connect(m_document.get(), &MarkdownDocument::contentChanged, this, &TextEditView::documentContentChanged);
        m_historyRewriteConnection = connect(m_document.get(), &MarkdownDocument::historyLinksRewritten, this,
                                             &TextEditView::takeHistoryLinkRewrite);
    }
    // What is typed for a note waits with the note, not with this view: a note left
    // while its text still came in keeps what was typed for it, and one shown again
    // takes it once its text is in.
    m_textView->setInputOwner(m_document.get());
    m_drainedConnection =
        connect(&m_textView->heldInput(), &HeldInput::drained, this, &TextEditView::heldInputDrained);
    refresh();
    m_textView->landHeldInput();
}

void TextEditView::setIsJSON(bool isJSON)
{
    if (m_isJSON == isJSON)
        return;
    m_isJSON = isJSON;
    refresh();
}

void TextEditView::setIsPlainText(bool isPlainText)
{
    if (m_isPlainText == isPlainText)
        return;
    m_isPlainText = isPlainText;
    refresh();
}

void TextEditView::setSplitColumnTag(const std::optional<QString>& tag)
{
    const QString oldColumn = columnName();
    m_splitColumnTag = tag;
    m_textView->setSplitColumnTag(tag);
    // A shown bar speaks for the new column from now on.
    if (m_findBar && columnName() != oldColumn)
        presentFindBar();
}

QString TextEditView::columnName() const
{
    return m_splitColumnTag.value_or(QStringLiteral("single"));
}

QString TextEditView::boundText() const
{
    return m_document ? m_document->content() : m_detachedText;
}

quint64 TextEditView::boundRevision() const
{
    return m_document ? m_document->contentRevision() : m_detachedRevision;
}

bool TextEditView::storeEditedText(const QString& text)
{
    if (m_document) {
        if (m_document->content() == text)
            return false;
        m_document->updateContent(text);
        return true;
    }
    if (m_detachedText == text)
        return false;
    m_detachedText = text;
    ++m_detachedRevision;
    return true;
}

bool TextEditView::storeViewText()
{
    // The edit came from the document, which holds it already; or it is one batch of
    // edits made elsewhere whose last is still to come (the view's text is none the
    // document held).
    if (viewHoldsBoundText() || m_takingOfferedEdit || m_textView->editsUnderWay())
        return false;
    // The pieces of a long paste after a change made elsewhere that waits behind it: the
    // note holds that change, and takes the rest of the paste with it once it lands.
    if (m_textView->pasteUnderWay() && changesWaitInTurn())
        return false;
    // The state the store leaves is noted first: the document announces its change
    // while storing, and the pane must then find the view's text in it. The view then
    // shares the stored text instead of keeping a copy.
    const quint64 revision = boundRevision();
    // The stored text is taken when the view next asks for it, not now: a document
    // lays its noted edits onto its content only when the content is read.
    const auto stored = [this](quint64 expected) {
        if (boundRevision() == expected)
            shareBoundTextLater();
    };
    const std::optional<EditorTextMapping::Change>& change = m_textView->lastDocumentChange();
    const bool lastEditOnly = m_sync.equal && m_sync.equal->revision == revision
        && m_sync.equal->generation + 1 == m_textView->textGeneration() && change;
    const qsizetype boundLength = m_document ? m_document->contentLength() : m_detachedText.size();
    if (lastEditOnly && boundLength == m_textView->documentLength() - change->added + change->removed) {
        // Only the changed stretch is read: the view's whole text may have to be built
        // for documentText() (it lets go of the text it shared with the note at an edit).
        const std::optional<QString>& changeText = m_textView->lastDocumentChangeText();
        const QString replacement = changeText
            ? *changeText
            : m_textView->mapping().documentTextSlice(change->position, change->position + change->added);
        if (change->added == change->removed
            && QStringView(boundText()).sliced(change->position, change->removed) == replacement) {
            noteViewHoldsBoundText(revision);
            stored(revision);
            return false;
        }
        noteViewHoldsBoundText(revision + 1);
        if (m_document) {
            // Other editors of the note (the other column) take it as the same kind of
            // step: a typed run joined to its step, an undo or a redo.
            const int undoSteps = m_textView->document()->availableUndoSteps();
            const HistoryMove move = m_textView->historyMove();
            const bool continuing = move == HistoryMove::edit
                && (m_storedUndoSteps == undoSteps || m_textView->pastePieceJoinsStep());
            m_document->updateContent(change->position, change->removed, replacement, move, continuing);
            m_storedUndoSteps = undoSteps;
        } else {
            TextSplice::replace(m_detachedText, change->position, change->removed, replacement);
            ++m_detachedRevision;
        }
        stored(revision + 1);
        return true;
    }
    const QString& text = m_textView->documentText();
    if (boundText() == text) {
        noteViewHoldsBoundText(revision);
        return false;
    }
    noteViewHoldsBoundText(revision + 1);
    return storeEditedText(text);
}

QString TextEditView::styleSignature() const
{
    const QColor background = nsColorFromHex(m_settings->resolvedThemeColors().background);
    const bool dark = TemplateColors::relativeLuminance(background) < 0.5;
    const QStringList parts{
        m_settings->currentTemplate().id,
        decimal(m_settings->fontSize()),
        decimal(m_settings->lineSpacing()),
        decimal(m_settings->editorPadding()),
        rawValue(m_settings->colorScheme()),
        m_settings->templatesFollowSystemAppearance() ? QStringLiteral("true") : QStringLiteral("false"),
        dark ? QStringLiteral("1") : QStringLiteral("0"),
        m_isJSON ? QStringLiteral("1") : QStringLiteral("0"),
        m_isPlainText ? QStringLiteral("1") : QStringLiteral("0"),
    };
    return parts.join(u'|');
}

MarkdownStyler::Mode TextEditView::styleMode() const
{
    if (m_isJSON)
        return MarkdownStyler::Mode::Json;
    if (m_isPlainText)
        return MarkdownStyler::Mode::PlainText;
    return MarkdownStyler::Mode::Markdown;
}

void TextEditView::refresh()
{
    if (m_refreshing)
        return;
    m_refreshing = true;
    m_textView->setSettings(m_settings);
    m_textView->setSplitColumnTag(m_splitColumnTag);
    const bool replaced = showBoundText();
    // The wrap setting takes effect at once; it is not part of the style signature.
    configureTextContainer();
    if (!restyleIfChanged() && replaced)
        restyleText();
    updateGutterVisibility();
    m_refreshing = false;
}

void TextEditView::settingChanged(const QString& setting)
{
    if (m_findBar && (setting.isEmpty() || SettingKey::concernsThemeColors(setting)))
        m_findBar->setColors(findBarColors());
    if (setting.isEmpty()) {
        refresh();
        return;
    }
    if (setting == SettingKey::wordWrap)
        configureTextContainer();
    else if (setting == SettingKey::showLineNumbers)
        updateGutterVisibility();
    else if (concernsStyle(setting))
        restyleIfChanged();
}

void TextEditView::noteTypedLineBreak()
{
    // A text still coming in has no mapping yet: noted once it is in.
    if (!m_document || m_document->typedLineBreak() || m_textView->isLoadingText())
        return;
    m_document->setTypedLineBreak(EditorTextMapping::breakText(m_textView->mapping().newLineBreak()).toString());
}

bool TextEditView::restyleIfChanged()
{
    LiveStyling& styling = m_coordinator->styling();
    const QString signature = styleSignature();
    if (styling.lastStyleSignature() == signature)
        return false;
    applyAppearance();
    styling.setLastStyleSignature(signature);
    styling.restyleAll(*m_textView, *m_settings, styleMode());
    updateGutterAppearance();
    return true;
}

void TextEditView::restyleText()
{
    m_coordinator->styling().restyle(*m_textView, *m_settings, styleMode());
    m_lineNumberView->update();
}

void TextEditView::configureTextContainer()
{
    m_textView->setWordWrap(m_settings->wordWrap());
}

void TextEditView::applyAppearance()
{
    m_textView->setTextPadding(m_settings->editorPadding());
}

void TextEditView::updateGutterVisibility()
{
    if (m_textView->gutterVisible() != m_settings->showLineNumbers())
        m_textView->setGutterVisible(m_settings->showLineNumbers());
}

void TextEditView::updateGutterAppearance()
{
    const TemplateColors colors = m_settings->resolvedThemeColors();
    m_lineNumberView->updateAppearance(gutterFont(m_settings->fontSize()), gutterTextColor(colors),
                                       nsColorFromHex(colors.background));
}

void TextEditView::showLoadProgress(double share)
{
    if (!m_textView->isLoadingText())
        return;
    const qint64 percent = std::clamp<qint64>(qint64(share * 100), 0, 99);
    m_loadingStrip->setText(L10n::f(QStringLiteral("editor.loading_text"), {percent}));
}

void TextEditView::scheduleScrollRestore()
{
    QPointer<TextEditView> guard(this);
    QTimer::singleShot(0, this, [guard] {
        if (!guard)
            return;
        QScrollBar* bar = guard->m_textView->verticalScrollBar();
        const double wanted = std::min(double(std::max(bar->maximum(), 0)), guard->m_initialScrollY);
        bar->setValue(int(std::lround(wanted)));
    });
}

// --- The find bar ----------------------------------------------------------------------------

void TextEditView::setFindState(const FindPaneState& state)
{
    if (m_findBar) {
        // The bar reacts as to its own change and tells findBarStateChanged.
        m_findBar->model().setState(state);
        return;
    }
    if (m_findState == state)
        return;
    m_findState = state;
    emit findStateChanged(m_findState);
    if (m_findState.visible)
        presentFindBar();
}

void TextEditView::showFindBar(std::optional<bool> showReplace)
{
    FindPaneState next = m_findState;
    next.visible = true;
    if (showReplace)
        next.showReplaceRow = *showReplace;
    setFindState(next);
    if (m_findBar)
        m_findBar->focusQuery();
}

void TextEditView::toggleFindBar()
{
    if (m_findState.visible) {
        FindPaneState next = m_findState;
        next.visible = false;
        setFindState(next);
    } else {
        showFindBar();
    }
}

TemplateColors TextEditView::findBarColors() const
{
    return m_settings->resolvedThemeColors();
}

void TextEditView::presentFindBar()
{
    if (m_findBar) {
        m_findBar->setShortcutScope(nullptr);
        disconnect(&m_findBar->model(), nullptr, this, nullptr);
    }
    m_findBar = new FindReplaceBar(&m_findState, columnName(), findBarColors());
    // Its steps and counts go to this pane's editor alone, not to the panes of the same
    // column in the other windows.
    m_findBar->model().setEditor(m_textView);
    m_findBar->setShortcutScope(this);
    connect(&m_findBar->model(), &FindReplaceBarModel::stateChanged, this, &TextEditView::findBarStateChanged);
    m_findBarSlot->present(m_findBar);
}

void TextEditView::dismissFindBar()
{
    if (!m_findBar)
        return;
    FindReplaceBar* leaving = std::exchange(m_findBar, nullptr);
    leaving->setShortcutScope(nullptr);
    disconnect(&leaving->model(), nullptr, this, nullptr);
    // The keyboard focus goes back to the text rather than nowhere.
    const bool hadFocus = leaving->isAncestorOf(QApplication::focusWidget());
    m_findBarSlot->dismiss();
    if (hadFocus)
        m_textView->setFocus(Qt::OtherFocusReason);
}

void TextEditView::findBarStateChanged()
{
    emit findStateChanged(m_findState);
    if (!m_findState.visible)
        dismissFindBar();
}
