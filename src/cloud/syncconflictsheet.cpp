/*
 * Builds the window that sets both versions of a conflicting document side by side and collects
 * the user's choice. Two stacks, the body and the button row, hold the comparison on page 0 and
 * the merge editor on page 1. The view model keeps the mode and the merged text: clicks and typing
 * change it, and its signals carry the change back to the widgets. Choices leave through the two
 * callbacks. Fixed texts carry their key as a widget property, so that a language switch can word
 * them again.
 */
#include "syncconflictsheet.h"

#include "cloudviewstyle.h"
#include "foundation/hexcolor.h"
#include "settings/icontable.h"
#include "settings/l10n.h"
#include "settings/localizationbus.h"

#include <QCloseEvent>
#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A frame with a plain shadow draws its line in the foreground colour, so the style sheet's color
// is what tints the divider.
QFrame* divider(QFrame::Shape shape, QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(shape);
    line->setFrameShadow(QFrame::Plain);
    line->setStyleSheet(QStringLiteral("color: rgba(128, 128, 128, 0.35);"));
    return line;
}

// Scales the size the label's font starts with, so 10 points at 0.8 become 8. This needs a font
// sized in points, as pointSizeF() is -1 for one sized in pixels.
QLabel* secondaryLabel(const QString& text, double pointScale, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * pointScale);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, palette.color(QPalette::PlaceholderText));
    label->setPalette(palette);
    return label;
}

// The key a label's or button's text is worded from, for wording it again.
const char* const textKey = "textKey";

// Sets the text and leaves its key on the widget, where retranslate() finds it. Use it for
// interface texts only: document titles, versions and contents are data and must not be looked up
// as keys. Returns the widget, so it can wrap the creation.
template <typename W>
W* worded(W* widget, const QString& key)
{
    widget->setProperty(textKey, key);
    widget->setText(L10n::f(key));
    return widget;
}

} // namespace

// The view model must not be null here, since its conflict is read at once. The conflict's texts
// are copied into the widgets. Later uses go through the guarded pointer and cope with a view
// model that is gone.
SyncConflictSheet::SyncConflictSheet(SyncConflictViewModel* viewModel, QWidget* parent)
    : QDialog(parent)
    , m_viewModel(viewModel)
{
    // Blocks the parent window and its ancestors, not the whole application.
    setWindowModality(Qt::WindowModal);
    setWindowTitle(L10n::f(QStringLiteral("views.syncconflictsheet.sync_conflict")));
    resize(820, 560);
    const PendingSyncConflict& conflict = viewModel->conflict();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Header: warning symbol, title and document, the close button.
    auto* header = new QHBoxLayout;
    header->setContentsMargins(16, 12, 16, 12);
    header->setSpacing(12);
    auto* symbol = new QLabel(this);
    symbol->setPixmap(
        IconTable::tinted(QStringLiteral("exclamationmark.triangle.fill"), QColor(255, 149, 0), 22).pixmap(22, 22));
    header->addWidget(symbol, 0, Qt::AlignVCenter);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    auto* title = worded(new QLabel(this), QStringLiteral("views.syncconflictsheet.sync_conflict"));
    QFont headline = title->font();
    headline.setBold(true);
    title->setFont(headline);
    titles->addWidget(title);
    // Made without a key, so a language switch leaves the document's title alone.
    auto* documentTitle = secondaryLabel(conflict.documentTitle, 0.92, this);
    documentTitle->setObjectName(QStringLiteral("documentTitle"));
    titles->addWidget(documentTitle);
    header->addLayout(titles);
    header->addStretch(1);
    auto* close = new QToolButton(this);
    // retranslate() looks the button up by this name; the tooltip is no widget text, so worded()
    // does not cover it.
    close->setObjectName(QStringLiteral("dismiss"));
    close->setAutoRaise(true);
    close->setIcon(IconTable::tinted(QStringLiteral("xmark.circle.fill"), QColor(142, 142, 147), 16));
    close->setToolTip(L10n::f(QStringLiteral("views.syncconflictsheet.dismiss")));
    connect(close, &QToolButton::clicked, this, &SyncConflictSheet::dismiss);
    header->addWidget(close);
    column->addLayout(header);
    column->addWidget(divider(QFrame::HLine, this));

    // The comparison panes, or the merge editor.
    m_body = new QStackedWidget(this);
    auto* panes = new QWidget(m_body);
    auto* paneRow = new QHBoxLayout(panes);
    paneRow->setContentsMargins(0, 0, 0, 0);
    paneRow->setSpacing(0);
    // The conflict holds a last-modified text for the server's version only, so this pane gets no
    // subtitle. Equal stretches give both panes the same share of the width.
    paneRow->addWidget(diffPane(QStringLiteral("views.syncconflictsheet.mine"), conflict.myVersion,
                                conflict.myContent, QColor(0, 122, 255), QString()),
                       1);
    paneRow->addWidget(divider(QFrame::VLine, panes));
    paneRow->addWidget(diffPane(QStringLiteral("views.syncconflictsheet.server"), conflict.serverVersion,
                                conflict.serverContent, QColor(52, 199, 89), conflict.serverLastModified),
                       1);
    // showMode() picks pages by index: the comparison has to be added first and the merge editor
    // second, here and in m_buttons alike.
    m_body->addWidget(panes);
    auto* merge = new QWidget(m_body);
    auto* mergeColumn = new QVBoxLayout(merge);
    mergeColumn->setContentsMargins(12, 12, 12, 12);
    mergeColumn->setSpacing(8);
    // The label starts empty because worded() fills in the text.
    mergeColumn->addWidget(
        worded(secondaryLabel(QString(), 0.85, merge),
               QStringLiteral("views.syncconflictsheet.edit_the_text_below_to_finalize_the_merge")));
    // The editor gets its first text before textChanged is connected, so filling it does not write
    // back to the view model.
    m_mergeEditor = new QPlainTextEdit(viewModel->mergedBuffer(), merge);
    m_mergeEditor->setObjectName(QStringLiteral("mergeEditor"));
    m_mergeEditor->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_mergeEditor->setStyleSheet(QStringLiteral("QPlainTextEdit { border: 1px solid rgba(128, 128, 128, 0.3); }"));
    // Typing goes to the view model, which emits mergedBufferChanged. The handler further down
    // then finds both texts equal and stops, so the round trip ends there.
    connect(m_mergeEditor, &QPlainTextEdit::textChanged, this, [this] {
        if (m_viewModel)
            m_viewModel->setMergedBuffer(m_mergeEditor->toPlainText());
    });
    mergeColumn->addWidget(m_mergeEditor, 1);
    m_body->addWidget(merge);
    column->addWidget(m_body, 1);
    column->addWidget(divider(QFrame::HLine, this));

    // The buttons of each mode.
    m_buttons = new QStackedWidget(this);
    // The fixed height leaves the spare vertical space to the body.
    m_buttons->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* comparisonRow = new QWidget(m_buttons);
    auto* comparison = new QHBoxLayout(comparisonRow);
    comparison->setContentsMargins(16, 10, 16, 10);
    comparison->setSpacing(10);
    auto addButton = [this](QHBoxLayout* row, QWidget* owner, const char* name, const QString& key) {
        auto* button = worded(new QPushButton(owner), key);
        button->setObjectName(QString::fromLatin1(name));
        // Push buttons in a dialog are auto-default unless told otherwise, and Return would then
        // press one of them. Switched off, only the default that showMode() sets on the apply
        // button counts.
        button->setAutoDefault(false);
        row->addWidget(button);
        return button;
    };
    QPushButton* keepMine =
        addButton(comparison, comparisonRow, "keepMine", QStringLiteral("views.syncconflictsheet.keep_mine"));
    // This bold font marks the main button of each mode; the apply button takes it too.
    QFont prominent = keepMine->font();
    prominent.setBold(true);
    keepMine->setFont(prominent);
    QPushButton* keepServer =
        addButton(comparison, comparisonRow, "keepServer", QStringLiteral("views.syncconflictsheet.keep_server"));
    QPushButton* manualMerge =
        addButton(comparison, comparisonRow, "manualMerge", QStringLiteral("views.syncconflictsheet.manual_merge"));
    comparison->addStretch(1);
    QPushButton* cancel =
        addButton(comparison, comparisonRow, "cancel", QStringLiteral("views.syncconflictsheet.cancel"));
    m_buttons->addWidget(comparisonRow);
    auto* mergeRow = new QWidget(m_buttons);
    auto* mergeButtons = new QHBoxLayout(mergeRow);
    mergeButtons->setContentsMargins(16, 10, 16, 10);
    mergeButtons->setSpacing(10);
    QPushButton* back = addButton(mergeButtons, mergeRow, "back", QStringLiteral("views.syncconflictsheet.back"));
    mergeButtons->addStretch(1);
    m_apply = addButton(mergeButtons, mergeRow, "applyMerge", QStringLiteral("views.syncconflictsheet.apply_merge"));
    m_apply->setFont(prominent);
    m_buttons->addWidget(mergeRow);
    column->addWidget(m_buttons);

    // The callbacks are read at the click, so they can be set after construction; an unset one
    // makes the click do nothing.
    connect(keepMine, &QPushButton::clicked, this, [this] {
        if (onResolve)
            onResolve(SyncConflictViewModel::Resolution::keepMine());
    });
    connect(keepServer, &QPushButton::clicked, this, [this] {
        if (onResolve)
            onResolve(SyncConflictViewModel::Resolution::keepServer());
    });
    // The click only changes the view model; the pages turn when isMergingChanged reaches
    // showMode().
    connect(manualMerge, &QPushButton::clicked, this, [this] {
        if (m_viewModel)
            m_viewModel->setMerging(true);
    });
    connect(cancel, &QPushButton::clicked, this, &SyncConflictSheet::dismiss);
    connect(back, &QPushButton::clicked, this, [this] {
        if (m_viewModel)
            m_viewModel->setMerging(false);
    });
    connect(m_apply, &QPushButton::clicked, this, [this] {
        if (onResolve && m_viewModel)
            onResolve(SyncConflictViewModel::Resolution::manualMerge(m_mergeEditor->toPlainText()));
    });
    connect(viewModel, &SyncConflictViewModel::isMergingChanged, this, &SyncConflictSheet::showMode);
    // Brings in text that was set on the view model from elsewhere. The comparison matters:
    // setPlainText() on each key press would reset the cursor and the undo history.
    connect(viewModel, &SyncConflictViewModel::mergedBufferChanged, this, [this] {
        if (m_viewModel && m_mergeEditor->toPlainText() != m_viewModel->mergedBuffer())
            m_mergeEditor->setPlainText(m_viewModel->mergedBuffer());
    });
    // The signal reports changes only, so the starting mode has to be shown by hand, after m_apply
    // and both stacks exist.
    showMode();
    connect(&LocalizationBus::shared(), &LocalizationBus::versionChanged, this, &SyncConflictSheet::retranslate);
}

// The search goes through all descendants, so the page that is hidden at the moment is worded
// again too. Labels and buttons without a key keep their text. The window title and the tooltip
// have no key property and are set by name.
void SyncConflictSheet::retranslate()
{
    setWindowTitle(L10n::f(QStringLiteral("views.syncconflictsheet.sync_conflict")));
    if (auto* close = findChild<QToolButton*>(QStringLiteral("dismiss")))
        close->setToolTip(L10n::f(QStringLiteral("views.syncconflictsheet.dismiss")));
    for (QLabel* label : findChildren<QLabel*>())
        if (const QVariant key = label->property(textKey); key.isValid())
            label->setText(L10n::f(key.toString()));
    for (QPushButton* button : findChildren<QPushButton*>())
        if (const QVariant key = button->property(textKey); key.isValid())
            button->setText(L10n::f(key.toString()));
}

// "0123456789ab" gives "v01234567", "abc" gives "vabc" and an empty version just "v".
QString SyncConflictSheet::versionLabel(const QString& version)
{
    return QStringLiteral("v") + version.left(8);
}

// Builds one side of the comparison: a heading with a coloured dot, title, short version and
// optional subtitle, above the full text in a scroll area. The text can be selected and copied but
// not edited.
QWidget* SyncConflictSheet::diffPane(const QString& titleKey, const QString& version, const QString& content,
                                     const QColor& accent, const QString& subtitle)
{
    auto* pane = new QWidget(this);
    auto* column = new QVBoxLayout(pane);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* heading = new QHBoxLayout;
    heading->setContentsMargins(10, 10, 10, 10);
    heading->setSpacing(8);
    auto* dot = new QLabel(pane);
    dot->setFixedSize(8, 8);
    // A radius of 4 on an 8 by 8 square makes a circle. name() gives the accent as #rrggbb,
    // without its alpha.
    dot->setStyleSheet(QStringLiteral("background: %1; border-radius: 4px;").arg(accent.name()));
    heading->addWidget(dot, 0, Qt::AlignTop);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    auto* titleLabel = worded(new QLabel(pane), titleKey);
    QFont semibold = titleLabel->font();
    semibold.setPointSize(13);
    semibold.setWeight(QFont::DemiBold);
    titleLabel->setFont(semibold);
    titles->addWidget(titleLabel);
    titles->addWidget(secondaryLabel(versionLabel(version), 0.8, pane));
    if (!subtitle.isEmpty())
        titles->addWidget(secondaryLabel(subtitle, 0.8, pane));
    heading->addLayout(titles);
    heading->addStretch(1);
    column->addLayout(heading);
    auto* scroll = new QScrollArea(pane);
    // Lets the label follow the viewport's width, which word wrap needs as there is no horizontal
    // scroll bar.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // A bar that is always on does not change the wrapping width with the length of the text.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The longer selector reaches past the viewport to the label inside it.
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: %1; }")
                              .arg(cssRgba(palette().color(QPalette::PlaceholderText), 0.06)));
    auto* text = new QLabel(content, scroll);
    // By default a label guesses the format, and content that looks like HTML would be rendered
    // instead of shown as written.
    text->setTextFormat(Qt::PlainText);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    text->setMargin(12);
    text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    scroll->setWidget(text);
    column->addWidget(scroll, 1);
    return pane;
}

// Turns both stacks together, so the buttons match the page above them. A view model that is gone
// counts as not merging.
void SyncConflictSheet::showMode()
{
    const bool merging = m_viewModel && m_viewModel->isMerging();
    m_body->setCurrentIndex(merging ? 1 : 0);
    m_buttons->setCurrentIndex(merging ? 1 : 0);
    // Return applies the merge only in the merge editor.
    m_apply->setDefault(merging);
    if (merging)
        m_mergeEditor->setFocus(Qt::OtherFocusReason);
}

// Only reports; hiding the sheet is left to the callback's owner. The close button, Cancel, Escape
// in the comparison and closeEvent() all end up here.
void SyncConflictSheet::dismiss()
{
    if (onDismiss)
        onDismiss();
}

// QDialog calls this on Escape. The base version is left out on purpose, as it would close the
// dialog. Going back keeps the merge buffer, so edits are still there when the editor is opened
// again.
void SyncConflictSheet::reject()
{
    // Escape: back to the comparison from the merge editor, otherwise Cancel.
    if (m_viewModel && m_viewModel->isMerging())
        m_viewModel->setMerging(false);
    else
        dismiss();
}

// Does not go through the base class, whose closeEvent() calls reject(): in the merge editor that
// would only lead back to the comparison.
void SyncConflictSheet::closeEvent(QCloseEvent* event)
{
    // Closed by the window system: the conflict is dismissed.
    dismiss();
    event->accept();
    // Sets the result and emits finished and rejected, which accepting the event alone does not
    // do.
    done(QDialog::Rejected);
}
