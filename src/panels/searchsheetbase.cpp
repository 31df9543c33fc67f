#include "searchsheetbase.h"

#include "settings/l10n.h"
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
#include <algorithm>

SearchSheetBase::SearchSheetBase(const QString& titleKey, const QString& placeholderKey, QSize size, QWidget* parent)
    : QWidget(parent)
    , m_frameSize(size)
{
    setMinimumSize(size);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);

    auto* header = new QHBoxLayout;
    auto* title = new QLabel(L10n::f(titleKey), this);
    QFont headline = title->font();
    headline.setWeight(QFont::Bold);
    if (headline.pointSizeF() > 0)
        headline.setPointSizeF(headline.pointSizeF() + 1);
    title->setFont(headline);
    header->addWidget(title);
    header->addStretch(1);
    m_done = new QPushButton(L10n::f(QStringLiteral("views.preferencesview.done")), this);
    m_done->setObjectName(QStringLiteral("doneButton"));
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
    m_field->setPlaceholderText(L10n::f(placeholderKey));
    m_field->setClearButtonEnabled(false);
    m_field->installEventFilter(this);
    column->addWidget(m_field);

    m_rows = new SheetRowModel(this);
    m_list = new QListView(this);
    m_list->setObjectName(QStringLiteral("rowList"));
    m_list->setModel(m_rows);
    m_list->setItemDelegate(new SheetRowDelegate(m_list));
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

    connect(m_field, &QLineEdit::textChanged, this, [this](const QString& text) { queryChanged(text); });
    setFocusProxy(m_field);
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
    if (shown == (m_hint != nullptr))
        return;
    if (!shown) {
        delete m_hint;
        m_hint = nullptr;
        return;
    }
    m_hint = new VaultIndexRequiredHint(
        [this, onEnableIndex] {
            if (onEnableIndex)
                onEnableIndex();
            dismiss();
        },
        this);
    m_hintSlot->addWidget(m_hint);
}

void SearchSheetBase::moveSelection(int step)
{
    const int count = m_rows->rowCount();
    if (count == 0)
        return;
    const QModelIndex current = m_list->currentIndex();
    // From no selection, Down takes the first row and Up the last.
    const int row = current.isValid() ? std::clamp(current.row() + step, 0, count - 1) : (step > 0 ? 0 : count - 1);
    const QModelIndex index = m_rows->index(row, 0);
    m_list->setCurrentIndex(index);
    m_list->scrollTo(index);
}

bool SearchSheetBase::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent*>(event)->key();
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    if (key == Qt::Key_Escape && (watched == m_field || watched == m_list)) {
        dismiss();
        return true;
    }
    if (watched == m_field) {
        // The field has no submit action; Return must not reach a default button either.
        if (enter)
            return true;
        // Down and Up move the list's selection while the typing goes on in the field.
        if (key == Qt::Key_Down || key == Qt::Key_Up) {
            moveSelection(key == Qt::Key_Down ? 1 : -1);
            return true;
        }
    } else if (watched == m_list && (enter || key == Qt::Key_Space)) {
        // A row is a button: the focused one is pressed from the keyboard.
        const QModelIndex current = m_list->currentIndex();
        if (current.isValid())
            rowChosen(current.row());
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
