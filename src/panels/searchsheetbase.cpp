/*
 * Builds the common frame of a search sheet and routes its input. An edit in the field goes to the
 * derived sheet's queryChanged(), which is expected to fill the row model; a click goes to
 * rowChosen(). Key presses in the field and the list pass through eventFilter() to the inherited
 * selection handling, which reads and moves the list's selection through the small row methods
 * here. runAgain() repeats a query and remembers the selected row's id until the model is next
 * reset.
 */
#include "searchsheetbase.h"

#include "settings/l10n.h"
#include "settings/localizationbus.h"
#include "sheetrowdelegate.h"
#include "sheetrowmodel.h"
#include "vaultindexrequiredhint.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>
#include <utility>

// No query runs from here: queryChanged() is pure virtual and the derived part does not exist yet.
// The title and placeholder are kept as keys, so that retranslate() can look them up again after a
// language change.
SearchSheetBase::SearchSheetBase(const QString& titleKey, const QString& placeholderKey, QSize size, QWidget* parent)
    : QWidget(parent)
    , m_frameSize(size)
    , m_titleKey(titleKey)
    , m_placeholderKey(placeholderKey)
{
    setMinimumSize(size);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);

    auto* header = new QHBoxLayout;
    m_title = new QLabel(this);
    QFont headline = m_title->font();
    headline.setWeight(QFont::Bold);
    // A font sized in pixels reports a point size of -1; it keeps its size and is only made bold.
    if (headline.pointSizeF() > 0)
        headline.setPointSizeF(headline.pointSizeF() + 1);
    m_title->setFont(headline);
    header->addWidget(m_title);
    header->addStretch(1);
    m_done = new QPushButton(this);
    m_done->setObjectName(QStringLiteral("doneButton"));
    // Inside a dialog, an auto-default button could take an Enter meant for the query field.
    m_done->setAutoDefault(false);
    connect(m_done, &QPushButton::clicked, this, &SearchSheetBase::dismiss);
    // Escape is the Done button's key: wherever the focus is in the sheet.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this, this, &SearchSheetBase::dismiss);
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    header->addWidget(m_done);
    column->addLayout(header);

    m_hintSlot = new QVBoxLayout;
    m_hintSlot->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_hintSlot);

    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("queryField"));
    m_field->setClearButtonEnabled(false);
    m_field->installEventFilter(this);
    column->addWidget(m_field);

    m_waiting = new QLabel(this);
    m_waiting->setObjectName(QStringLiteral("waitingForIndex"));
    m_waiting->setWordWrap(true);
    m_waiting->setForegroundRole(QPalette::PlaceholderText);
    m_waiting->hide();
    column->addWidget(m_waiting);

    m_rows = new SheetRowModel(this);
    m_list = new QListView(this);
    m_list->setObjectName(QStringLiteral("rowList"));
    m_list->setModel(m_rows);
    m_list->setItemDelegate(new SheetRowDelegate(m_list));
    // The list may measure one row for all because SheetRowDelegate::sizeHint() takes the height
    // from the font and not from the row's texts.
    m_list->setUniformItemSizes(true);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->installEventFilter(this);
    column->addWidget(m_list, 1);
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex& index) {
        if (index.isValid())
            rowChosen(index.row());
    });

    m_footer = new QVBoxLayout;
    m_footer->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_footer);

    connect(m_rows, &QAbstractItemModel::modelReset, this, [this] {
        // The id is taken out before the search, so it serves one reset only, whether or not a row
        // matches. If none does, nothing is selected here.
        const std::optional<QString> id = std::exchange(m_reselect, std::nullopt);
        if (!id)
            return;
        for (int row = 0; row < m_rows->rowCount(); ++row) {
            const QModelIndex index = m_rows->index(row, 0);
            if (index.data(SheetRowModel::IdRole).toString() == *id) {
                m_list->setCurrentIndex(index);
                m_list->scrollTo(index);
                return;
            }
        }
    });
    connect(m_field, &QLineEdit::textChanged, this, [this](const QString& text) {
        // A new query drops the remembered row. This comes before queryChanged(), which may reset
        // the model before it returns.
        m_reselect.reset();
        queryChanged(text);
    });
    setFocusProxy(m_field);
    retranslate();
    // The rows word their texts as they are made: the query runs again.
    connect(&LocalizationBus::shared(), &LocalizationBus::versionChanged, this, [this] {
        retranslate();
        runAgain();
    });
}

QString SearchSheetBase::query() const
{
    return m_field->text();
}

void SearchSheetBase::dismiss()
{
    if (m_dismiss)
        m_dismiss();
    else if (window())
        window()->close();
}

void SearchSheetBase::setIndexHintShown(bool shown, const std::function<void()>& onEnableIndex)
{
    // m_hint doubles as the shown state. Asking again for a hint already there keeps it together
    // with the callback it was made with.
    if (shown == (m_hint != nullptr))
        return;
    if (!shown) {
        // Its own button may be what asked (enabling the index lifts the hint).
        m_hint->hide();
        // Deletion waits for the event loop because the call can come from within the hint's own
        // button handler. Clearing the pointer at once lets a new hint be made before the old one
        // is gone.
        m_hint->deleteLater();
        m_hint = nullptr;
        return;
    }
    m_hint = new VaultIndexRequiredHint(
        [this, onEnableIndex] {
            if (!onEnableIndex) {
                dismiss();
                return;
            }
            // The sheet stays with its query: the host lifts the hint once the vault is
            // indexed, and the rows come when the index is published.
            onEnableIndex();
            m_field->setFocus();
        },
        this);
    m_hintSlot->addWidget(m_hint);
}

void SearchSheetBase::retranslate()
{
    m_title->setText(L10n::f(m_titleKey));
    m_done->setText(L10n::f(QStringLiteral("views.preferencesview.done")));
    m_field->setPlaceholderText(L10n::f(m_placeholderKey));
    m_waiting->setText(L10n::f(QStringLiteral("workspace.search.waiting_for_index")));
}

void SearchSheetBase::runAgain()
{
    const QModelIndex current = m_list->currentIndex();
    // The id is kept rather than the row number, since new rows may stand in another order: a row
    // selected at 3 is found again at 5. A current index alone is not enough, as a list can have
    // one that is not selected.
    if (current.isValid() && m_list->selectionModel()->isSelected(current))
        m_reselect = current.data(SheetRowModel::IdRole).toString();
    else
        m_reselect.reset();
    // Called directly because the text is unchanged: the field would send no signal, and its
    // handler would drop m_reselect.
    queryChanged(query());
}

void SearchSheetBase::setWaiting(bool waiting)
{
    m_waiting->setVisible(waiting);
}

bool SearchSheetBase::isWaiting() const
{
    // Asks for the label's own hidden flag; isVisible() would be false as long as the sheet itself
    // is not on screen.
    return !m_waiting->isHidden();
}

int SearchSheetBase::selectableRowCount() const
{
    return m_rows->rowCount();
}

int SearchSheetBase::selectedRow() const
{
    const QModelIndex current = m_list->currentIndex();
    // Gives -1 when nothing is selected, even if the list still has a current index.
    return current.isValid() && m_list->selectionModel()->isSelected(current) ? current.row() : -1;
}

void SearchSheetBase::selectRow(int row)
{
    const QModelIndex index = m_rows->index(row, 0);
    m_list->setCurrentIndex(index);
    m_list->scrollTo(index);
}

bool SearchSheetBase::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress || (watched != m_field && watched != m_list))
        return QWidget::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Escape) {
        dismiss();
        return true;
    }
    // Without a current row the list's handler gets -1. A key that neither handler takes goes on
    // to the widget, which is how typing reaches the field.
    if (watched == m_field ? queryFieldKeyPressed(*key) : rowKeyPressed(*key, m_list->currentIndex().row()))
        return true;
    return QWidget::eventFilter(watched, event);
}
