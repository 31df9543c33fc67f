/*
 * Joins one text view to its pane in both directions. Commands arrive from the bus, are filtered
 * by their target and run as actions from a table each coordinator holds; edits and caret moves
 * arrive as signals of the view and leave as writes to the document and signals of the pane. An
 * action that succeeds goes through the same change handling as a typed edit. Little happens until
 * setOwnTextView has supplied a view, and setupScrollTracking has to follow it, because it
 * connects to the scroll bar of the view held at that moment.
 */
#include "texteditcoordinator.h"

#include <QMetaType>
#include <QScrollBar>
#include <algorithm>

#include "dictationanchor.h"
#include "documents/markdowndocument.h"
#include "editingkeys.h"
#include "editorlog.h"
#include "editortextview.h"
#include "findnotifications.h"
#include "foundation/commandbus.h"
#include "foundation/textrules.h"
#include "jsonlinter.h"
#include "linenumberview.h"
#include "texteditview.h"
#include "textformathelper.h"

namespace {

std::optional<qint64> integerValue(const QVariantMap& userInfo, const QString& key)
{
    return UserInfo::integer(userInfo, key);
}

// What the single-editor commands do unless a coordinator is told otherwise.
const QHash<QString, TextEditCoordinator::CommandAction>& builtInActions()
{
    // Built once, on the first call. Each coordinator starts from its own copy, so
    // setCommandAction in one editor leaves the others as they were.
    static const QHash<QString, TextEditCoordinator::CommandAction> actions = [] {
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
            // Lines count from 1. Zero or less is refused here and ends in the logged warning,
            // whereas TextEditCoordinator::jumpToLine on its own would take it as the start of the
            // text.
            if (!line || *line <= 0)
                return false;
            TextEditCoordinator::jumpToLine(*line, view);
            return true;
        });
        builtIn.insert(QStringLiteral("jumpToCharRange"), [](EditorTextView& view, const QVariantMap& userInfo) {
            const std::optional<qint64> location = integerValue(userInfo, QStringLiteral("location"));
            const std::optional<qint64> length = integerValue(userInfo, QStringLiteral("length"));
            // Both numbers are required, and the test comes before the selection or the focus has
            // been touched, as a false answer promises.
            if (!location || !length)
                return false;
            view.setSelectedRange(TextRange{*location, *length});
            view.ensureCursorVisible();
            view.setFocus(Qt::OtherFocusReason);
            return true;
        });
        // Inserted last, so a formatting action with the name of an entry above would replace it.
        for (const auto& [name, action] : TextFormatHelper::commandActions())
            builtIn.insert(name, action);
        return builtIn;
    }();
    return actions;
}

// TextEditCoordinator::caretRowColumn of the view's caret, without reading the text up
// to it: when every line of the document text ends in a separator of the editor text
// and every separator ends a line, the row is one more than the separators before the
// caret and the column counts from the last of them (a line holds no CR LF).
std::pair<qint64, qint64> caretRowColumnOf(const EditorTextView& view)
{
    const EditorTextMapping& mapping = view.mapping();
    // Either kind of mark breaks the rule that one separator ends one line, so the text itself is
    // scanned up to the caret, which costs more the further down the caret stands.
    if (mapping.frameMarkerCount() > 0 || mapping.inlineLineBreakCount() > 0)
        return TextEditCoordinator::caretRowColumn(view.documentText(), view.selectedRange().location);
    // With a selection, the position reported is the selection's start, whichever end the caret is
    // on.
    const qsizetype caret = std::clamp<qsizetype>(view.textCursor().selectionStart(), 0, mapping.editorLength());
    // Soft breaks end blocks, not lines.
    const qsizetype before = mapping.separatorCountBefore(caret) - mapping.softBreakCountBefore(caret);
    const qsizetype lineStart = mapping.documentLineStart(caret);
    // Both offsets are converted to document offsets before subtracting, so the column counts
    // document characters. In "ab", LF, "cd" with the caret before the d, one separator lies
    // before it, giving row 2, and 4 - 3 + 1 gives column 2.
    return {qint64(before) + 1, qint64(mapping.toDocumentOffset(caret) - mapping.toDocumentOffset(lineStart)) + 1};
}

} // namespace

const QStringList& TextEditCoordinator::singleEditorCommands()
{
    // A name listed here is observed, but what it does comes from m_commandActions; without an
    // entry there it is ignored. The prefix "apply" also has a meaning: runSingleEditorCommand
    // lets only commands that begin with it wait their turn.
    static const QStringList names{
        QStringLiteral("applyBold"),           QStringLiteral("applyItalic"),    QStringLiteral("applyCode"),
        QStringLiteral("applyHeading1"),       QStringLiteral("applyHeading2"),  QStringLiteral("applyHeading3"),
        QStringLiteral("applyUndo"),           QStringLiteral("applyRedo"),      QStringLiteral("applyBulletList"),
        QStringLiteral("applyNumberedList"),   QStringLiteral("applyQuote"),     QStringLiteral("applyLink"),
        QStringLiteral("applyHorizontalRule"), QStringLiteral("applyCodeBlock"), QStringLiteral("jumpToLine"),
        QStringLiteral("jumpToCharRange"),
    };
    return names;
}

const QStringList& TextEditCoordinator::columnCommands()
{
    static const QStringList names{
        FindNotifications::clearFindHighlights,
        FindNotifications::requestFindMatchCount,
        FindNotifications::findReplaceQuery,
    };
    return names;
}

TextEditCoordinator::TextEditCoordinator(TextEditView* pane)
    : QObject(pane)
    , m_pane(pane)
    , m_commandActions(builtInActions())
{
    // Each start() begins the countdown again, so the interval runs from the last scroll change:
    // changes at 0, 100 and 200 ms give one report, at about 450 ms.
    m_scrollTrackingTimer.setSingleShot(true);
    m_scrollTrackingTimer.setInterval(250);
    connect(&m_scrollTrackingTimer, &QTimer::timeout, this, [this] {
        // The offset is read when the timer fires, so the report gives the place where scrolling
        // came to rest. The pane or the view may have gone in the meantime.
        if (m_pane && m_ownTextView)
            emit m_pane->scrollChanged(double(m_ownTextView->verticalScrollBar()->value()));
    });
    setupNotifications();
}

TextEditCoordinator::~TextEditCoordinator()
{
    // Members are destroyed before the QObject base class cuts its connections, so the observers
    // are cut here, while the members they use still exist.
    for (const QMetaObject::Connection& connection : std::as_const(m_notificationObservers))
        disconnect(connection);
    m_scrollTrackingTimer.stop();
}

TextEditView* TextEditCoordinator::pane() const
{
    return m_pane;
}

void TextEditCoordinator::setCommandAction(const QString& name, CommandAction action)
{
    m_commandActions.insert(name, std::move(action));
}

void TextEditCoordinator::setOwnTextView(EditorTextView* textView)
{
    // Without this the old view's signals would still reach this coordinator. It also keeps a
    // second call with the same view from connecting twice and handling each edit twice.
    if (m_ownTextView) {
        disconnect(m_ownTextView, nullptr, this, nullptr);
        m_ownTextView->setTextCommandHandler({});
        m_ownTextView->setBeforePaint({});
    }
    m_ownTextView = textView;
    // The styling state belongs to the previous view. This and the find controller's change of
    // view come before the null test, so passing null detaches both.
    m_styling.invalidate();
    m_findController.setTextView(textView);
    if (!textView)
        return;
    textView->setTextCommandHandler(
        [textView](TextCommand command) { return EditingKeys::doCommand(*textView, command); });
    textView->setBeforePaint([this] {
        if (m_ownTextView)
            m_styling.prepareForPaint(*m_ownTextView);
    });
    textView->setChangeCheck(
        [this](TextRange range, const QString& replacement) { return shouldChangeText(range, replacement); });
    connect(textView, &EditorTextView::editorTextChanged, this, &TextEditCoordinator::textDidChange);
    // Both signals are needed: a plain caret move changes no selection, and dropping a selection
    // can move its start while the caret stays put. A move that does both runs the handler twice.
    connect(textView, &QPlainTextEdit::cursorPositionChanged, this, &TextEditCoordinator::textViewDidChangeSelection);
    connect(textView, &QPlainTextEdit::selectionChanged, this, &TextEditCoordinator::textViewDidChangeSelection);
}

// --- Notifications -------------------------------------------------------------------------

void TextEditCoordinator::setupNotifications()
{
    // Earlier observations go first; otherwise a second call would make each command run twice.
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
    // The cast gives null for an object of another type as well as for a missing one, and both
    // fall back to the active editor. Each coordinator hears the command, and the comparison below
    // stops those whose view is not the target.
    auto* target = qobject_cast<EditorTextView*>(notification.object.data());
    if (!target)
        target = EditorTextView::activeEditor();
    if (target != view)
        return;
    // The action is fixed now, as a copy. A command that waits keeps it even if setCommandAction
    // replaces the entry meanwhile, or if another coordinator ends up running it.
    const CommandAction action = commandAction(name);
    if (!action)
        return;
    // Undo, redo and the formatting commands given while typed input waits for the text
    // (a long note coming in, or one still read) wait in turn with it: they act on the
    // text the keys went to, with those keys in. Jumps go at once.
    // A command that waited runs on the view that shows its note when its turn comes,
    // through that view's own coordinator.
    const auto run = [self = QPointer<TextEditCoordinator>(this), name, action,
                      userInfo = notification.userInfo](EditorTextView& target) {
        // By the time a waiting command runs, this coordinator may be gone or hold another view.
        // The owner is then looked up through the view's parent, and nothing runs unless that
        // owner really holds the view.
        QPointer<TextEditCoordinator> coordinator = self;
        if (!coordinator || coordinator->m_ownTextView != &target) {
            auto* pane = qobject_cast<TextEditView*>(target.parentWidget());
            coordinator = pane ? pane->coordinator() : nullptr;
        }
        if (!coordinator || coordinator->m_ownTextView != &target)
            return;
        // The action can set off signals whose receivers destroy the view or the coordinator, so
        // both are held weakly and tested again before the change handling.
        const QPointer<EditorTextView> guard(&target);
        if (!action(target, userInfo)) {
            qCWarning(lcEditor) << name << "ignored: its user info does not give what it needs:" << userInfo;
            return;
        }
        if (coordinator && guard)
            coordinator->textDidChange();
    };
    if (name.startsWith(u"apply"))
        view->runInTurn(std::function<void(EditorTextView&)>(run));
    else
        run(*view);
}

void TextEditCoordinator::runColumnCommand(const QString& name, const CommandNotification& notification)
{
    if (!m_ownTextView || !m_pane)
        return;
    // A bar names its pane's editor: the panes of the same column in other windows, and
    // the other column's pane, leave its steps and counts alone.
    if (!FindNotifications::addresses(notification.object.data(), m_ownTextView.data()))
        return;
    const QVariantMap& info = notification.userInfo;
    // A notification that names no column passes the comparison below; only the count request
    // insists on one.
    const std::optional<QString> column = FindNotifications::column(info, name);
    // Kept as a copy, so the answer can still name the column if the pane goes away while the find
    // runs.
    const QString own = m_pane->columnName();
    if (column && *column != own)
        return;

    if (name == FindNotifications::clearFindHighlights) {
        m_findController.clearFindHighlights();
    } else if (name == FindNotifications::requestFindMatchCount) {
        // A count answers the bar that asked, and only a bar that names its column.
        if (!column)
            return;
        if (const std::optional<FindRequest> request = FindNotifications::countRequest(info))
            FindNotifications::postMatchCount(own, m_findController.countAndRefreshHighlights(*request),
                                              m_ownTextView.data());
    } else if (const std::optional<FindRequest> request = FindNotifications::stepRequest(info)) {
        // A step may replace text and so run the edit handling and its receivers; the count is
        // posted only if the view is still there afterwards.
        QPointer<EditorTextView> guard(m_ownTextView);
        const qsizetype count = m_findController.find(*request);
        if (guard)
            FindNotifications::postMatchCount(own, count, guard.data());
    }
}

// --- Edits, caret, scrolling -------------------------------------------------------------

void TextEditCoordinator::textDidChange()
{
    EditorTextView* view = m_ownTextView.data();
    if (!view || !m_pane)
        return;
    // Styling comes before storing, so receivers of textChanged meet a view that is already
    // styled. A jump leaves the styling current and skips the work.
    if (!m_styling.isCurrent(*view))
        m_styling.restyle(*view, m_pane->settings(), m_pane->styleMode());
    if (!m_pane->storeViewText())
        return;
    // A receiver may destroy the pane, which is why m_pane is tested again below.
    emit m_pane->textChanged();
    // JSON documents are checked once typing pauses, each under its own id.
    if (m_pane && m_pane->isJSON()) {
        const std::shared_ptr<MarkdownDocument>& document = m_pane->document();
        JSONLinter::shared().check(view->documentText(),
                                   document ? std::optional<QUuid>(document->id()) : std::nullopt);
    }
}

std::pair<qint64, qint64> TextEditCoordinator::caretRowColumn(QStringView text, qsizetype location)
{
    // A negative location counts as the start and one past the text as its end.
    const qsizetype end = std::clamp<qsizetype>(location, 0, text.size());
    qint64 row = 1;
    qsizetype lineStart = 0;
    for (qsizetype i = 0; i < end; ++i) {
        switch (text[i].unicode()) {
        case u'\r':
            // The LF must lie before the location too. In "a", CR, LF, "b", location 3 takes the
            // pair as one end: row 2, column 1. Location 2, between the two, sees only the CR and
            // gives row 2, column 1 as well.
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
        default: break;
        }
    }
    // The byte order mark a file may begin with is kept as the text's first character
    // but takes no column: the caret before it and after it stands at column 1.
    if (lineStart == 0 && end > 0 && text.startsWith(QChar(0xFEFF)))
        lineStart = 1;
    // Columns count UTF-16 units, so a surrogate pair takes two. With a byte order mark before
    // "ab", location 2 stands after the a: 2 - 1 + 1 gives column 2.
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
    // Sent even when row and column are unchanged, unlike the write to the document above.
    emit m_pane->cursorChanged(row, column);
    if (m_lineNumberView)
        m_lineNumberView->update();
}

void TextEditCoordinator::jumpToLine(qint64 line, EditorTextView& view)
{
    // The lines are counted in the whole text, which a long one may not have given yet.
    view.finishLoadingText();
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
    // The connection belongs to the scroll bar, not the view, so setOwnTextView does not cut it.
    // Calling this again after a change of view moves the tracking to the new one.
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
    // The flag lets the insertion made below through when it comes back to this check; without it
    // the insertion could be redirected again.
    if (m_inDictationHijack || !view || !view->dictationAnchor())
        return true;
    const std::optional<TextRange> anchor = view->dictationAnchor();
    const std::optional<TextRange> target =
        DictationAnchor::redirectedInsertion(range, replacement.size(), anchor, view->documentLength());
    // No target means the change is not one to redirect, and it goes ahead where it was made.
    if (!target)
        return true;
    m_inDictationHijack = true;
    view->replaceCharacters(*target, replacement);
    m_inDictationHijack = false;
    // The anchor moves on from the place actually used, by the length inserted, ready for the next
    // piece of dictation.
    view->setDictationAnchor(DictationAnchor::advanced(*target, replacement.size()));
    // Refuses the original change, since its text has already gone in at the target; accepting it
    // would insert the text twice.
    return false;
}
