/*
 * Lays out the template gallery: a header with the search field, two lists of templates with their
 * pickers, and the preview pane. The choices live in the model: widgets send it what the user
 * picks, its changed signal calls refresh(), and refresh() brings the lists, selections and
 * preview into line. Widgets written from the model have their signals blocked meanwhile, so an
 * update is not taken for a user's choice. retranslate() words the fixed texts, at the end of the
 * constructor and on a language switch. The model's own start waits until the sheet is first
 * shown.
 */
#include "templategallerysheet.h"

#include <algorithm>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "foundation/isolatedtext.h"
#include "settings/icontable.h"
#include "settings/l10n.h"
#include "settings/localizationbus.h"
#include "sheetparts.h"
#include "templategallerypreview.h"
#include "templategalleryrowdelegate.h"

using SheetParts::plainLabel;
using SheetParts::rule;
using SheetParts::secondary;
using SheetParts::text;

namespace {

// The sheet's own two roles: idRole ties a row to the model's selection, and keyRole holds a
// platform row's shown values for comparison. They stay below the delegate's roles, which begin at
// Qt::UserRole + 10.
constexpr int idRole = Qt::UserRole + 1;
constexpr int keyRole = Qt::UserRole + 2;
using Delegate = TemplateGalleryRowDelegate;

// What a platform row shows, as one text.
QString remoteRowKey(const RemoteTemplateCatalogItem& item)
{
    const QChar sep(0x1f);
    // An absent optional field counts as an empty one. The separator keeps neighbours apart, so
    // the pair "ab" and "c" gives another key than "a" and "bc".
    return QStringList{item.id,
                       item.title,
                       item.summary,
                       item.language.value_or(QString()),
                       item.category.value_or(QString()),
                       item.unit.value_or(QString()),
                       QString::number(item.isPremium)}
        .join(sep);
}

// Centred symbol and caption for an empty list.
QWidget* emptyListHint(const QString& icon, const QString& caption, QWidget* parent)
{
    auto* hint = new QWidget(parent);
    auto* column = new QVBoxLayout(hint);
    column->setSpacing(10);
    column->addStretch(1);
    auto* symbol = new QLabel(hint);
    symbol->setPixmap(IconTable::icon(icon).pixmap(26, 26));
    column->addWidget(symbol, 0, Qt::AlignHCenter);
    QLabel* label = secondary(plainLabel(caption, hint), 0.85);
    // buildListPane() finds the label by this name and keeps a pointer to it for retranslate(); a
    // new name has to be put there too.
    label->setObjectName(QStringLiteral("emptyHint"));
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignHCenter);
    column->addWidget(label);
    column->addStretch(1);
    return hint;
}

// Hands out its two labels in different ways: the detail label through detailOut, which may be
// null, and the heading by its object name, which buildListPane() looks up.
QWidget* sectionHeader(const QString& title, QLabel** detailOut, QWidget* parent)
{
    auto* header = new QWidget(parent);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    QLabel* heading = secondary(plainLabel(title, header));
    heading->setObjectName(QStringLiteral("sectionHeading"));
    // At the full size of the text: smaller, the accents over capitals ("INTÉGRÉS") shrink
    // to a pixel and read as plain letters.
    QFont font = heading->font();
    font.setWeight(QFont::DemiBold);
    heading->setFont(font);
    row->addWidget(heading);
    row->addStretch(1);
    QLabel* detail = secondary(plainLabel(QString(), header), 0.75);
    row->addWidget(detail);
    if (detailOut)
        *detailOut = detail;
    return header;
}

QStringList keysOf(const QListWidget& list)
{
    QStringList keys;
    for (int i = 0; i < list.count(); ++i)
        keys.append(list.item(i)->data(keyRole).toString());
    return keys;
}

QStringList idsOf(const QListWidget& list)
{
    QStringList ids;
    for (int i = 0; i < list.count(); ++i)
        ids.append(list.item(i)->data(idRole).toString());
    return ids;
}

// Shows the model's selection without reporting back: with the list's signals blocked,
// currentItemChanged does not reach the handlers that write to the model. The old selection is
// dropped first, so an id that is not in the list, filtered out for example, leaves nothing
// selected.
void selectID(QListWidget& list, const std::optional<QString>& id)
{
    const QSignalBlocker blocker(&list);
    list.clearSelection();
    list.setCurrentItem(nullptr);
    if (!id)
        return;
    for (int i = 0; i < list.count(); ++i)
        if (list.item(i)->data(idRole).toString() == *id) {
            list.setCurrentItem(list.item(i));
            return;
        }
}

QListWidget* makeList(QWidget* parent)
{
    auto* list = new QListWidget(parent);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Uniform sizes let the view measure one row and use the result for the rest, which holds
    // because the delegate's height depends on the font alone.
    list->setUniformItemSizes(true);
    list->setItemDelegate(new TemplateGalleryRowDelegate(list));
    return list;
}

} // namespace

// The model is created before the widgets because the builders connect to it and the preview keeps
// a reference to it. In the fixed width of 900 the list pane takes 300 to 360, so the preview gets
// at least 540, less the dividing rule. The model's signals are connected once the widgets exist,
// since refresh() writes to them.
TemplateGallerySheet::TemplateGallerySheet(TemplateGalleryModel::Callbacks callbacks, std::function<void()> onDone,
                                           TemplateGalleryModel::Services services, QWidget* parent)
    : QWidget(parent)
    , m_model(new TemplateGalleryModel(std::move(callbacks), services, this))
    , m_onDone(std::move(onDone))
{
    setObjectName(QStringLiteral("templateGallery"));
    setFixedSize(900, 580);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildHeader());
    column->addWidget(rule(Qt::Horizontal, this));
    auto* panes = new QHBoxLayout;
    panes->setSpacing(0);
    panes->addWidget(buildListPane());
    panes->addWidget(rule(Qt::Vertical, this));
    m_preview = new TemplateGalleryPreview(*m_model, this);
    m_preview->setContentsMargins(12, 12, 12, 12);
    panes->addWidget(m_preview, 1);
    column->addLayout(panes, 1);

    connect(m_model, &TemplateGalleryModel::changed, this, &TemplateGallerySheet::refresh);
    connect(m_model, &TemplateGalleryModel::errorMessageChanged, this, &TemplateGallerySheet::showErrorIfAny);
    connect(&LocalizationBus::shared(), &LocalizationBus::versionChanged, this, &TemplateGallerySheet::retranslate);
    retranslate();
}

// Words the fixed texts, then empties both lists so that refresh() finds them different and fills
// them with newly worded badges. The preview needs no such push, as its signature holds the
// language version.
void TemplateGallerySheet::retranslate()
{
    m_title->setText(text("views.templategallerysheet.title"));
    m_showAll->setText(text("templates.show_all_languages"));
    // Set before the width below is measured from it. A hint 100 pixels long asks for 148; from
    // 172 on the minimum stays at 220, which is also the field's maximum.
    m_search->setPlaceholderText(text("views.templategallerysheet.search"));
    // Wide enough for the hint, with the clear button's room.
    m_search->setMinimumWidth(std::min(220, m_search->fontMetrics().horizontalAdvance(m_search->placeholderText()) + 48));
    m_done->setText(text("views.templategallerysheet.done"));
    m_origin->setToolTip(text("views.templategallerysheet.origin"));
    // These indexes follow the order in which buildListPane() adds the origins; a new origin needs
    // its place in both.
    m_origin->setItemText(0, text("views.templategallerysheet.origin_all"));
    m_origin->setItemText(1, text("templates.badge_bundle"));
    m_origin->setItemText(2, text("views.templategallerysheet.origin_tessaramind"));
    // On the first call the box is still empty; refreshCategories() then adds this entry already
    // worded.
    if (m_category->count() > 0)
        m_category->setItemText(0, text("views.templategallerysheet.all_categories"));
    m_bundleHeading->setText(text("views.templategallerysheet.section_bundle"));
    m_bundleDetail->setText(text("views.templategallerysheet.bundle_offline_hint"));
    m_bundleEmpty->setText(text("templates.no_templates_in_locale"));
    m_remoteHeading->setText(text("views.templategallerysheet.section_tessaramind"));
    m_remoteLoading->setText(text("views.templategallerysheet.loading_templates"));
    m_remoteEmpty->setText(text("views.templategallerysheet.remote_empty"));
    // The rows' badges and the preview are worded as they are built; refresh builds the
    // rows again and selects the model's row.
    for (QListWidget* list : {m_bundleList, m_remoteList}) {
        // Unblocked, clearing could report that no row is current, and the model would lose the
        // selection that refresh() is about to restore.
        const QSignalBlocker blocker(list);
        list->clear();
    }
    refresh();
}

QWidget* TemplateGallerySheet::buildHeader()
{
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setSpacing(12);
    m_title = plainLabel(QString(), header);
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    row->addWidget(m_title);
    row->addStretch(1);

    m_showAll = new QCheckBox(header);
    // toggled fires for setChecked() as well as for a click, which is why refresh() blocks this
    // box before writing to it.
    connect(m_showAll, &QCheckBox::toggled, m_model, &TemplateGalleryModel::setShowAllLanguages);
    row->addWidget(m_showAll);

    m_search = new QLineEdit(header);
    m_search->setClearButtonEnabled(true);
    m_search->setMaximumWidth(220);
    connect(m_search, &QLineEdit::textChanged, m_model, &TemplateGalleryModel::setSearchText);
    row->addWidget(m_search);

    m_refresh = new QToolButton(header);
    m_refresh->setIcon(
        QIcon::fromTheme(QStringLiteral("view-refresh"), IconTable::icon(QStringLiteral("arrow.clockwise"))));
    m_refresh->setAutoRaise(true);
    connect(m_refresh, &QToolButton::clicked, m_model, [this] { m_model->loadCatalog(true); });
    row->addWidget(m_refresh);

    m_done = new QPushButton(header);
    m_done->setAutoDefault(false);
    connect(m_done, &QPushButton::clicked, this, [this] {
        if (m_onDone)
            m_onDone();
    });
    row->addWidget(m_done);
    return header;
}

QWidget* TemplateGallerySheet::buildListPane()
{
    auto* pane = new QWidget(this);
    pane->setMinimumWidth(300);
    pane->setMaximumWidth(360);
    auto* column = new QVBoxLayout(pane);
    column->setSpacing(10);

    auto* pickers = new QHBoxLayout;
    pickers->setSpacing(8);
    m_origin = new QComboBox(pane);
    // Worded in retranslate().
    for (const auto origin : {TemplateGalleryModel::Origin::all, TemplateGalleryModel::Origin::bundle,
                              TemplateGalleryModel::Origin::tessaramind})
        m_origin->addItem(QString(), TemplateGalleryModel::rawValue(origin));
    m_origin->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // Connected after the items are added: the first one added becomes current, and its signal
    // would otherwise reach the model during construction. The items' data holds the origin's raw
    // value, so the choice does not depend on the translated text.
    connect(m_origin, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (const auto origin = TemplateGalleryModel::originFromRaw(m_origin->itemData(index).toString()))
            m_model->setSelectedOrigin(*origin);
    });
    pickers->addWidget(m_origin);
    m_category = new QComboBox(pane);
    // Measured again whenever its texts change (a language switch words "all
    // categories" anew), not only when first shown: the pane is as wide as its pickers
    // need, up to its widest.
    m_category->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    connect(m_category, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0)
            m_model->setSelectedCategory(m_category->itemData(index).toString());
    });
    pickers->addWidget(m_category, 1);
    column->addLayout(pickers);

    m_bundleSection = new QWidget(pane);
    auto* bundleColumn = new QVBoxLayout(m_bundleSection);
    bundleColumn->setContentsMargins(0, 0, 0, 0);
    QWidget* bundleHeader = sectionHeader(QString(), &m_bundleDetail, m_bundleSection);
    m_bundleHeading = bundleHeader->findChild<QLabel*>(QStringLiteral("sectionHeading"));
    bundleColumn->addWidget(bundleHeader);
    m_bundleStack = new QStackedWidget(m_bundleSection);
    m_bundleList = makeList(m_bundleStack);
    m_bundleList->setObjectName(QStringLiteral("bundleList"));
    connect(m_bundleList, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
        m_model->setSelectedBundleID(item ? std::optional(item->data(idRole).toString()) : std::nullopt);
    });
    // Page 0 is the list and page 1 the empty hint, the numbers refreshBundleSection() uses.
    m_bundleStack->addWidget(m_bundleList);
    QWidget* bundleEmpty = emptyListHint(QStringLiteral("square.grid.2x2"), QString(), m_bundleStack);
    m_bundleEmpty = bundleEmpty->findChild<QLabel*>(QStringLiteral("emptyHint"));
    m_bundleStack->addWidget(bundleEmpty);
    bundleColumn->addWidget(m_bundleStack, 1);
    column->addWidget(m_bundleSection, 1);

    m_remoteSection = new QWidget(pane);
    auto* remoteColumn = new QVBoxLayout(m_remoteSection);
    remoteColumn->setContentsMargins(0, 0, 0, 0);
    QWidget* remoteHeader = sectionHeader(QString(), &m_remoteDetail, m_remoteSection);
    m_remoteHeading = remoteHeader->findChild<QLabel*>(QStringLiteral("sectionHeading"));
    remoteColumn->addWidget(remoteHeader);
    m_remoteStack = new QStackedWidget(m_remoteSection);
    auto* loading = new QWidget(m_remoteStack);
    auto* loadingColumn = new QVBoxLayout(loading);
    loadingColumn->addStretch(1);
    auto* bar = new QProgressBar(loading);
    bar->setRange(0, 0);
    bar->setMaximumWidth(160);
    loadingColumn->addWidget(bar, 0, Qt::AlignHCenter);
    m_remoteLoading = plainLabel(QString(), loading);
    loadingColumn->addWidget(m_remoteLoading, 0, Qt::AlignHCenter);
    loadingColumn->addStretch(1);
    // Page 0 is the waiting page, page 1 the list and page 2 the empty hint, as
    // refreshRemoteSection() expects.
    m_remoteStack->addWidget(loading);
    m_remoteList = makeList(m_remoteStack);
    m_remoteList->setObjectName(QStringLiteral("remoteList"));
    connect(m_remoteList, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
        m_model->setSelectedRemoteID(item ? std::optional(item->data(idRole).toString()) : std::nullopt);
    });
    // A click on the platform row already current (after a built-in row was chosen)
    // brings its preview back.
    connect(m_remoteList, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        if (item)
            m_model->setSelectedRemoteID(item->data(idRole).toString());
    });
    m_remoteStack->addWidget(m_remoteList);
    QWidget* remoteEmpty = emptyListHint(QStringLiteral("square.grid.2x2"), QString(), m_remoteStack);
    m_remoteEmpty = remoteEmpty->findChild<QLabel*>(QStringLiteral("emptyHint"));
    m_remoteStack->addWidget(remoteEmpty);
    remoteColumn->addWidget(m_remoteStack, 1);
    column->addWidget(m_remoteSection, 1);
    return pane;
}

// Starts the model once. The flag is set before the call, so a sheet hidden and shown again, or
// shown while the model is starting, does not start it twice.
void TemplateGallerySheet::appear()
{
    if (m_appeared)
        return;
    m_appeared = true;
    m_model->appear();
}

void TemplateGallerySheet::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    appear();
}

// Runs on each change the model signals, so its parts leave alone what is already right: the
// category box and the lists are refilled when their entries differ, and the preview checks its
// signature.
void TemplateGallerySheet::refresh()
{
    {
        const QSignalBlocker blocker(m_showAll);
        m_showAll->setChecked(m_model->showAllLanguages());
    }
    m_refresh->setEnabled(!m_model->isLoadingCatalog());
    const auto origin = m_model->selectedOrigin();
    m_bundleSection->setVisible(origin != TemplateGalleryModel::Origin::tessaramind);
    m_remoteSection->setVisible(origin != TemplateGalleryModel::Origin::bundle);
    refreshCategories();
    refreshBundleSection();
    refreshRemoteSection();
    m_preview->refresh();
}

void TemplateGallerySheet::refreshCategories()
{
    const QSignalBlocker blocker(m_category);
    const QStringList categories = m_model->availableCategories();
    QStringList shown;
    // Starts at 1 to pass over the "all categories" entry, which is added below and is not one of
    // the model's. For the categories "Letters" and "Reports" the box holds three entries, and
    // entries 1 and 2 are compared with the model's list.
    for (int i = 1; i < m_category->count(); ++i)
        shown.append(m_category->itemData(i).toString());
    if (m_category->count() == 0 || shown != categories) {
        m_category->clear();
        m_category->addItem(text("views.templategallerysheet.all_categories"), QStringLiteral("all"));
        for (const QString& category : categories)
            m_category->addItem(category, category);
    }
    // Looked up by the item's data, not by its visible text. A selected category that is no longer
    // on offer gives -1, and the first entry is shown.
    const int index = m_category->findData(m_model->selectedCategory());
    m_category->setCurrentIndex(index < 0 ? 0 : index);
}

void TemplateGallerySheet::refreshBundleSection()
{
    const QList<BundleTemplate> rows = m_model->filteredBundle();
    // The hint is for a view of the built-in templates alone. When both sources are shown and this
    // one is empty, the list page stays up without rows.
    const bool hint = rows.isEmpty() && m_model->selectedOrigin() == TemplateGalleryModel::Origin::bundle;
    m_bundleStack->setCurrentIndex(hint ? 1 : 0);
    QStringList ids;
    for (const BundleTemplate& row : rows)
        ids.append(row.id);
    // Ids are compared in order, so a search that leaves the same rows does not rebuild them.
    // retranslate() relies on this test: an emptied list differs as soon as there is a row to
    // show.
    if (ids != idsOf(*m_bundleList)) {
        const QSignalBlocker blocker(m_bundleList);
        m_bundleList->clear();
        for (const BundleTemplate& row : rows) {
            const auto fm = TemplateGalleryModel::frontMatter(row);
            auto* item = new QListWidgetItem(m_bundleList);
            item->setData(idRole, row.id);
            item->setData(Qt::DisplayRole, fm.value(QStringLiteral("title"), row.id));
            item->setData(Delegate::flagRole, TemplateGalleryModel::localeFlag(row.language));
            item->setData(Delegate::descriptionRole, fm.value(QStringLiteral("description")));
            item->setData(Delegate::thirdLineRole, fm.value(QStringLiteral("category")));
            item->setData(Delegate::badgeTextRole, text("templates.badge_bundle"));
            item->setData(Delegate::badgeColourRole, palette().color(QPalette::PlaceholderText));
            item->setData(Delegate::badgeOpacityRole, 0.12);
        }
    }
    // Done even when the rows were kept, since the selection can change by itself.
    selectID(*m_bundleList, m_model->selectedBundleID());
}

void TemplateGallerySheet::refreshRemoteSection()
{
    const auto user = m_model->platformUserName();
    m_remoteDetail->setText(user ? QStringLiteral("@") + *user : QString());
    const QList<RemoteTemplateCatalogItem> items = m_model->filteredRemote();
    // The waiting page is for a load with nothing to show yet. When the catalogue is loaded again,
    // rows that the model still offers stay visible; with no load running, an empty result brings
    // up the hint.
    if (m_model->isLoadingCatalog() && items.isEmpty())
        m_remoteStack->setCurrentIndex(0);
    else
        m_remoteStack->setCurrentIndex(items.isEmpty() ? 2 : 1);
    // Rows are rebuilt when an item's shown values change, not only its id.
    QStringList ids;
    for (const RemoteTemplateCatalogItem& item : items)
        ids.append(remoteRowKey(item));
    if (ids != keysOf(*m_remoteList)) {
        const QSignalBlocker blocker(m_remoteList);
        m_remoteList->clear();
        for (const RemoteTemplateCatalogItem& entry : items) {
            auto* item = new QListWidgetItem(m_remoteList);
            item->setData(idRole, entry.id);
            item->setData(keyRole, remoteRowKey(entry));
            item->setData(Qt::DisplayRole, entry.title);
            item->setData(Delegate::flagRole, TemplateGalleryModel::localeFlag(entry.language));
            item->setData(Delegate::descriptionRole, entry.summary);
            item->setData(Delegate::badgeTextRole,
                          entry.isPremium ? text("templates.badge_premium") : text("templates.badge_free"));
            item->setData(Delegate::badgeColourRole, entry.isPremium ? QColor(255, 149, 0) : QColor(52, 199, 89));
            item->setData(Delegate::badgeOpacityRole, 0.14);
            QStringList third;
            // With category "Letters" and unit "Sales" the line reads "Letters   Sales"; with one
            // of them absent the other stands alone, without the gap.
            if (entry.category)
                third.append(*entry.category);
            if (entry.unit)
                third.append(*entry.unit);
            item->setData(Delegate::thirdLineRole, third.join(QStringLiteral("   ")));
        }
    }
    selectID(*m_remoteList, m_model->selectedRemoteID());
}

// Shows one alert at a time. open() returns at once, so further signals from the model can come in
// while the alert is up; m_showingError turns them away until it is closed.
void TemplateGallerySheet::showErrorIfAny()
{
    const auto& message = m_model->errorMessage();
    if (!message || m_showingError)
        return;
    m_showingError = true;
    emit errorShown(*message);
    auto* alert = new QMessageBox(QMessageBox::Warning, text("views.templategallerysheet.title"),
                                  IsolatedText::sentence(*message), QMessageBox::NoButton, this);
    alert->setObjectName(QStringLiteral("templateGalleryError"));
    // Plain text keeps a message that holds markup characters from being read as rich text.
    alert->setTextFormat(Qt::PlainText);
    alert->addButton(text("OK"), QMessageBox::RejectRole);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    connect(alert, &QDialog::finished, this, [this] {
        // Lowered first, so that an error reported from here on can open an alert of its own; then
        // the shown message is removed from the model.
        m_showingError = false;
        m_model->clearErrorMessage();
    });
    alert->open();
}
