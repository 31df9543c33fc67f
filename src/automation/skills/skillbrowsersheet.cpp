/*
 * Shows the catalog's skills in a searchable list beside the details of the selected one, and
 * installs or uninstalls them through the runner. The constructor builds the fixed frame once;
 * rows and details are thrown away and rebuilt from the loaded skills, the search text, the
 * selected id and the ids being installed. The first show starts the download of the list. A
 * change in the store comes back as installedSkillsChanged and redraws both panes, so the sheet
 * keeps no record of its own of what is installed.
 */
#include "skillbrowsersheet.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMessageBox>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTextDocument>
#include <QVBoxLayout>

#include "automation/automationlog.h"
#include "flowlayout.h"
#include "foundation/futures.h"
#include "foundation/isolatedtext.h"
#include "platform/skillcatalog.h"
#include "settings/fileerrorwording.h"
#include "settings/icontable.h"
#include "settings/l10n.h"
#include "settings/localizationbus.h"
#include "skillrunner.h"
#include "skilltexts.h"

namespace {

const QColor green{52, 199, 89};
const QColor orange{255, 149, 0};
const QColor red{255, 59, 48};

constexpr int listPaneWidth = 280;

// Looks up a word under the sheet's common key prefix: text("close") reads
// "automation.skill_browser.close".
QString text(const char* key)
{
    return L10n::f(QStringLiteral("automation.skill_browser.") + QLatin1String(key));
}

// Writes a colour for a style sheet with an opacity from 0 to 1: green at 0.12 gives "rgba(52,
// 199, 89, 0.12)". The colour's own alpha is not used.
QString rgba(const QColor& color, double opacity)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(color.red()).arg(color.green()).arg(color.blue()).arg(opacity);
}

QColor accent(const QWidget* widget)
{
    return widget->palette().color(QPalette::Highlight);
}

QColor secondary(const QWidget* widget)
{
    return widget->palette().color(QPalette::PlaceholderText);
}

// Starts from the widget's font, so that family and style stay and just size and weight differ.
QFont sized(const QWidget* widget, qreal points, QFont::Weight weight = QFont::Normal)
{
    QFont font = widget->font();
    font.setPointSizeF(points);
    font.setWeight(weight);
    return font;
}

// Labels show what others published (titles, descriptions, tags, input names) as it
// is written, never as markup.
QLabel* textLabel(const QString& content, const QFont& font, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(content, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    // HexArgb keeps the alpha, which the plain name() would drop; the placeholder colour used for
    // secondary text can be translucent.
    label->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(color.name(QColor::HexArgb)));
    return label;
}

// An invalid tint, the default, leaves the icon in its own colours; a valid one recolours its
// whole shape.
QLabel* symbolLabel(const QString& name, int size, QWidget* parent, const QColor& tint = {})
{
    auto* label = new QLabel(parent);
    QPixmap pixmap = IconTable::icon(name).pixmap(size, size);
    // A name without a picture gives a null pixmap, on which a painter cannot work, so tinting is
    // skipped.
    if (tint.isValid() && !pixmap.isNull()) {
        QPixmap tinted(pixmap.size());
        // The ratio is set before painting so that both pixmaps share one scale: at ratio 2 a
        // symbol of size 16 has 32 by 32 pixels but is drawn as 16 by 16.
        tinted.setDevicePixelRatio(pixmap.devicePixelRatio());
        tinted.fill(Qt::transparent);
        QPainter painter(&tinted);
        painter.drawPixmap(0, 0, pixmap);
        // SourceIn lays the tint down just where the icon is already opaque, in proportion to its
        // alpha, so the shape and its soft edges survive.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(tinted.rect(), tint);
        painter.end();
        pixmap = tinted;
    }
    label->setPixmap(pixmap);
    label->setFixedSize(size, size);
    return label;
}

// A small rounded label: text in the colour on a tinted ground.
QLabel* chip(const QString& content, const QFont& font, const QColor& foreground, const QString& background, int radius,
             int paddingX, int paddingY, QWidget* parent)
{
    auto* label = new QLabel(content, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    // A style sheet names the vertical padding first, so paddingY fills the place before paddingX,
    // the reverse of the parameter order.
    label->setStyleSheet(
        QStringLiteral("QLabel { color: %1; background: %2; border-radius: %3px; padding: %4px %5px; }")
            .arg(foreground.name(QColor::HexArgb), background)
            .arg(radius)
            .arg(paddingY)
            .arg(paddingX));
    return label;
}

QFrame* divider(QWidget* parent, Qt::Orientation orientation = Qt::Horizontal)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(orientation == Qt::Horizontal ? QFrame::HLine : QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// The path goes in front of the reason when the error has one, as "path: reason"; otherwise the
// reason stands alone.
QString describe(const FileError& error)
{
    const QString reason = FileErrorWording::of(error);
    return error.path.isEmpty() ? reason : error.path + QStringLiteral(": ") + reason;
}

} // namespace

SkillBrowserSheet::SkillBrowserSheet(SkillCatalog& catalog, SkillRunner& runner, QWidget* parent)
    : QWidget(parent)
    , m_catalog(catalog)
    , m_runner(runner)
{
    setObjectName(QStringLiteral("skillBrowserSheet"));
    setFixedSize(800, 520);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // header(), listPane() and detailPane() create the labels, lists and stacks held in members,
    // so all three must have run before retranslate() writes to them.
    layout->addWidget(header());
    layout->addWidget(divider(this));
    auto* body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    body->addWidget(listPane());
    body->addWidget(divider(this, Qt::Vertical));
    body->addWidget(detailPane(), 1);
    layout->addLayout(body, 1);

    // Installing and uninstalling change the store, not the sheet; this signal is how such a
    // change reaches the marks, the button and the installed line.
    connect(&m_runner, &SkillRunner::installedSkillsChanged, this, &SkillBrowserSheet::refreshAll);
    connect(&LocalizationBus::shared(), &LocalizationBus::versionChanged, this, &SkillBrowserSheet::retranslate);
    retranslate();
}

// The builders leave these labels empty and the words are set here, so the first display and a
// later change of language take the same path.
void SkillBrowserSheet::retranslate()
{
    m_title->setText(text("title"));
    m_subtitle->setText(text("subtitle"));
    m_search->setPlaceholderText(text("search_placeholder"));
    m_close->setText(text("close"));
    m_loadingLabel->setText(text("loading"));
    m_emptyLabel->setText(text("empty"));
    m_selectLabel->setText(text("select"));
    // The rows and the detail word their texts as they are built.
    refreshAll();
}

SkillBrowserSheet::~SkillBrowserSheet() = default;

// Keeps, in their order, the skills whose title, description or one of whose tags contains the
// query, ignoring case. Blanks around the query do not count: "  PDF " finds the tag "pdf-tools",
// and a query of blanks alone returns the full list.
QList<RemoteSkillListItem> SkillBrowserSheet::filter(const QList<RemoteSkillListItem>& skills,
                                                     const QString& searchText)
{
    const QString query = searchText.trimmed();
    if (query.isEmpty())
        return skills;
    QList<RemoteSkillListItem> kept;
    for (const RemoteSkillListItem& entry : skills) {
        bool matches = entry.title.contains(query, Qt::CaseInsensitive)
            || entry.description.value_or(QString()).contains(query, Qt::CaseInsensitive);
        // The tags are searched only if title and description did not match, and the loop stops at
        // the first hit.
        for (qsizetype i = 0; !matches && i < entry.tags.size(); ++i)
            matches = entry.tags.at(i).contains(query, Qt::CaseInsensitive);
        if (matches)
            kept.append(entry);
    }
    return kept;
}

// Asks the store anew on each call, so there is no cached state to keep in step with it.
bool SkillBrowserSheet::isInstalled(const QString& id) const
{
    return m_runner.getSkill(id).has_value();
}

QWidget* SkillBrowserSheet::header()
{
    auto* bar = new QWidget(this);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 12, 16, 12);
    row->addWidget(symbolLabel(QStringLiteral("bolt.horizontal.fill"), 22, bar, accent(this)), 0, Qt::AlignVCenter);

    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    m_title = textLabel(QString(), sized(this, 13, QFont::Bold), palette().color(QPalette::WindowText), bar);
    titles->addWidget(m_title);
    // The subtitle goes onto a second line where the language's words are longer than
    // the room beside the search field.
    m_subtitle = textLabel(QString(), sized(this, 10), secondary(this), bar);
    m_subtitle->setObjectName(QStringLiteral("skillBrowserSubtitle"));
    m_subtitle->setWordWrap(true);
    titles->addWidget(m_subtitle);
    row->addLayout(titles, 1);
    row->addSpacing(12);

    auto* searchBox = new QFrame(bar);
    searchBox->setObjectName(QStringLiteral("skillSearchBox"));
    // The selector names the box by its object name, so the background and the rounding stay off
    // the symbol and the field inside it.
    searchBox->setStyleSheet(
        QStringLiteral("#skillSearchBox { background: %1; border-radius: 6px; }").arg(rgba(secondary(this), 0.1)));
    auto* searchRow = new QHBoxLayout(searchBox);
    searchRow->setContentsMargins(6, 6, 6, 6);
    searchRow->setSpacing(6);
    searchRow->addWidget(symbolLabel(QStringLiteral("magnifyingglass"), 14, searchBox, secondary(this)));
    m_search = new QLineEdit(searchBox);
    m_search->setObjectName(QStringLiteral("skillSearchField"));
    m_search->setFrame(false);
    m_search->setFixedWidth(160);
    m_search->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    // The detail is refreshed too, because the selected skill may no longer match. Its id stays
    // selected, so the detail comes back when the search lets the skill through again.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& value) {
        m_searchText = value;
        refreshList();
        refreshDetail();
    });
    searchRow->addWidget(m_search);
    row->addWidget(searchBox, 0, Qt::AlignVCenter);

    m_close = new QPushButton(bar);
    m_close->setObjectName(QStringLiteral("skillBrowserClose"));
    // Inside a dialog, an auto-default button could be pressed by Return typed in the search
    // field.
    m_close->setAutoDefault(false);
    connect(m_close, &QPushButton::clicked, this, &SkillBrowserSheet::dismissRequested);
    row->addWidget(m_close, 0, Qt::AlignVCenter);
    return bar;
}

QWidget* SkillBrowserSheet::listPane()
{
    m_listStack = new QStackedWidget(this);
    m_listStack->setFixedWidth(listPaneWidth);

    auto* loading = new QWidget(m_listStack);
    loading->setObjectName(QStringLiteral("skillListLoading"));
    auto* loadingColumn = new QVBoxLayout(loading);
    loadingColumn->addStretch(1);
    auto* spinner = new QProgressBar(loading);
    // An empty range makes the bar a busy indicator without a percentage.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setMaximumWidth(120);
    loadingColumn->addWidget(spinner, 0, Qt::AlignHCenter);
    m_loadingLabel = textLabel(QString(), font(), secondary(this), loading);
    loadingColumn->addWidget(m_loadingLabel, 0, Qt::AlignHCenter);
    loadingColumn->addStretch(1);

    auto* empty = new QWidget(m_listStack);
    empty->setObjectName(QStringLiteral("skillListEmpty"));
    auto* emptyColumn = new QVBoxLayout(empty);
    emptyColumn->setSpacing(8);
    emptyColumn->addStretch(1);
    emptyColumn->addWidget(symbolLabel(QStringLiteral("bolt.horizontal"), 32, empty, secondary(this)), 0,
                           Qt::AlignHCenter);
    m_emptyLabel = textLabel(QString(), font(), secondary(this), empty);
    emptyColumn->addWidget(m_emptyLabel, 0, Qt::AlignHCenter);
    emptyColumn->addStretch(1);

    m_list = new QListWidget(m_listStack);
    m_list->setObjectName(QStringLiteral("skillList"));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setFrameShape(QFrame::NoFrame);
    // A light selection, so that the row's own colours (title, tag chips) stay readable.
    m_list->setStyleSheet(QStringLiteral("QListWidget::item:selected { background: %1; }")
                              .arg(rgba(accent(this), 0.18)));
    // Clearing and refilling the list also moves the current item. Those signals are ignored while
    // m_rebuildingList is set; otherwise a rebuild would change the selection and start the next
    // rebuild.
    connect(m_list, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* current) {
        if (m_rebuildingList || !current)
            return;
        selectSkill(current->data(Qt::UserRole).toString());
    });

    // refreshList() picks these pages by number, so their order matters: 0 loading, 1 empty, 2 the
    // list.
    m_listStack->addWidget(loading);
    m_listStack->addWidget(empty);
    m_listStack->addWidget(m_list);
    return m_listStack;
}

QWidget* SkillBrowserSheet::detailPane()
{
    m_detailStack = new QStackedWidget(this);
    auto* empty = new QWidget(m_detailStack);
    empty->setObjectName(QStringLiteral("skillDetailEmpty"));
    auto* column = new QVBoxLayout(empty);
    column->setSpacing(12);
    column->addStretch(1);
    QColor faint = secondary(this);
    faint.setAlphaF(0.5);
    column->addWidget(symbolLabel(QStringLiteral("arrow.left"), 28, empty, faint), 0, Qt::AlignHCenter);
    m_selectLabel = textLabel(QString(), font(), secondary(this), empty);
    column->addWidget(m_selectLabel, 0, Qt::AlignHCenter);
    column->addStretch(1);

    m_detailScroll = new QScrollArea(m_detailStack);
    m_detailScroll->setObjectName(QStringLiteral("skillDetailScroll"));
    // The scroll area sets the detail's width, which lets long titles and descriptions wrap; there
    // is no horizontal scroll bar to reach anything wider.
    m_detailScroll->setWidgetResizable(true);
    m_detailScroll->setFrameShape(QFrame::NoFrame);
    m_detailScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_detailScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    // refreshDetail() relies on this order: page 0 asks for a selection, page 1 holds the detail.
    m_detailStack->addWidget(empty);
    m_detailStack->addWidget(m_detailScroll);
    return m_detailStack;
}

// Builds one list row without a parent; refreshList() hands it to the list with setItemWidget(),
// which takes ownership.
QWidget* SkillBrowserSheet::skillRow(const RemoteSkillListItem& entry)
{
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("skillRow:") + entry.id);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(6, 4, 6, 4);
    line->setSpacing(10);
    auto* column = new QVBoxLayout;
    column->setSpacing(3);
    column->addWidget(textLabel(entry.title, sized(this, 13, QFont::Medium), palette().color(QPalette::Text), row));
    if (entry.description && !entry.description->isEmpty()) {
        // The label is created empty because its own font metrics are needed to cut the text. The
        // limit is 280 - 60 = 220 pixels, which leaves room for the margins (12), the spacing (10)
        // and the installed mark (16).
        QLabel* description = textLabel(QString(), sized(this, 10), secondary(this), row);
        // One line, cut with an ellipsis to the pane's width.
        description->setText(
            description->fontMetrics().elidedText(*entry.description, Qt::ElideRight, listPaneWidth - 60));
        // Tool tips guess whether a text is markup. Converting it first escapes the published
        // text, so that it shows as written.
        description->setToolTip(Qt::convertFromPlainText(*entry.description));
        column->addWidget(description);
    }
    if (!entry.tags.isEmpty()) {
        auto* chips = new QHBoxLayout;
        chips->setSpacing(4);
        const QColor tint = accent(this);
        // A row has room for few chips, so the first three tags are shown; mid() copes with
        // shorter lists. The detail shows them all.
        for (const QString& tag : entry.tags.mid(0, 3))
            chips->addWidget(chip(tag, sized(this, 10), tint, rgba(tint, 0.12), 3, 5, 1, row));
        chips->addStretch(1);
        column->addLayout(chips);
    }
    line->addLayout(column, 1);
    if (isInstalled(entry.id)) {
        QLabel* check = symbolLabel(QStringLiteral("checkmark.circle.fill"), 16, row, green);
        check->setObjectName(QStringLiteral("installedMark"));
        check->setToolTip(text("installed"));
        line->addWidget(check, 0, Qt::AlignVCenter);
    }
    return row;
}

// Gives the control for the skill's present state: a busy bar while it is being installed, a
// disabled button once it is installed, else a button that installs it. The running installation
// is tested first, so the bar stays until install() has taken the id out of m_installProgress.
QWidget* SkillBrowserSheet::installButton(const RemoteSkillListItem& entry)
{
    if (m_installProgress.contains(entry.id)) {
        auto* progress = new QProgressBar;
        progress->setObjectName(QStringLiteral("installProgress"));
        progress->setRange(0, 0);
        progress->setTextVisible(false);
        progress->setFixedWidth(60);
        return progress;
    }
    auto* button = new QPushButton;
    button->setObjectName(QStringLiteral("installButton"));
    button->setAutoDefault(false);
    if (isInstalled(entry.id)) {
        button->setText(text("installed"));
        button->setIcon(IconTable::icon(QStringLiteral("checkmark")));
        button->setEnabled(false);
    } else {
        button->setText(text("install"));
        button->setIcon(IconTable::icon(QStringLiteral("arrow.down.circle")));
        // The reference leads to a local variable of refreshDetail(), which is gone by the time of
        // a click, so the handler keeps its own copy.
        const RemoteSkillListItem copy = entry;
        connect(button, &QPushButton::clicked, this, [this, copy] { install(copy); });
    }
    return button;
}

// Shows what the manifest declares. The type line is there in each case; inputs, outputs and
// permissions get a section only when their list is present and not empty, so no heading stands
// over nothing.
QWidget* SkillBrowserSheet::manifestDetail(const RunnerManifest& manifest)
{
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("manifestDetail"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto* typeLine = new QHBoxLayout;
    typeLine->setSpacing(4);
    const QColor tint = accent(this);
    // The same choice of symbol as in SkillActions::action(), so a skill looks alike here and in
    // the palette; a change belongs in both places.
    const QString typeSymbol =
        manifest.type == SkillType::tool ? QStringLiteral("wrench") : QStringLiteral("bolt.horizontal");
    typeLine->addWidget(symbolLabel(typeSymbol, 12, box, tint));
    QLabel* typeName = textLabel(SkillTexts::typeName(manifest.type), sized(this, 10, QFont::Medium), tint, box);
    typeName->setObjectName(QStringLiteral("skillType"));
    typeLine->addWidget(typeName);
    typeLine->addStretch(1);
    column->addLayout(typeLine);

    const QColor plain = palette().color(QPalette::WindowText);
    if (manifest.inputs && !manifest.inputs->isEmpty()) {
        auto* inputs = new QWidget(box);
        inputs->setObjectName(QStringLiteral("skillInputs"));
        auto* lines = new QVBoxLayout(inputs);
        lines->setContentsMargins(0, 0, 0, 0);
        lines->setSpacing(4);
        lines->addWidget(textLabel(text("inputs"), sized(this, 10, QFont::Medium), plain, inputs));
        for (const SkillInput& input : *manifest.inputs) {
            auto* line = new QHBoxLayout;
            line->setSpacing(6);
            QLabel* name = textLabel(input.name, sized(this, 10), plain, inputs);
            name->setObjectName(QStringLiteral("inputName"));
            line->addWidget(name);
            line->addWidget(textLabel(input.type, sized(this, 9), secondary(this), inputs));
            // A red star marks an input the manifest declares as required; it informs and checks
            // nothing.
            if (input.required) {
                QLabel* star = textLabel(QStringLiteral("*"), sized(this, 10), red, inputs);
                star->setObjectName(QStringLiteral("requiredMark"));
                line->addWidget(star);
            }
            line->addStretch(1);
            lines->addLayout(line);
        }
        column->addWidget(inputs);
    }
    if (manifest.outputs && !manifest.outputs->isEmpty()) {
        auto* outputs = new QWidget(box);
        outputs->setObjectName(QStringLiteral("skillOutputs"));
        auto* lines = new QVBoxLayout(outputs);
        lines->setContentsMargins(0, 0, 0, 0);
        lines->setSpacing(4);
        lines->addWidget(textLabel(text("outputs"), sized(this, 10, QFont::Medium), plain, outputs));
        for (const SkillOutput& output : *manifest.outputs) {
            auto* line = new QHBoxLayout;
            line->setSpacing(6);
            line->addWidget(textLabel(output.name, sized(this, 10), plain, outputs));
            line->addWidget(textLabel(output.type, sized(this, 9), secondary(this), outputs));
            line->addStretch(1);
            lines->addLayout(line);
        }
        column->addWidget(outputs);
    }
    if (manifest.permissions && !manifest.permissions->isEmpty()) {
        auto* permissions = new QWidget(box);
        permissions->setObjectName(QStringLiteral("skillPermissions"));
        auto* line = new QHBoxLayout(permissions);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(4);
        line->addWidget(textLabel(text("permissions"), sized(this, 10, QFont::Medium), plain, permissions));
        // Each permission becomes an orange chip in a single row, worded by SkillTexts.
        for (const SkillPermission permission : *manifest.permissions) {
            QLabel* badge = chip(SkillTexts::permissionName(permission), sized(this, 9), orange, rgba(orange, 0.12), 3,
                                 4, 1, permissions);
            badge->setObjectName(QStringLiteral("permissionChip"));
            line->addWidget(badge);
        }
        line->addStretch(1);
        column->addWidget(permissions);
    }
    return box;
}

// Builds the detail from top to bottom for refreshDetail(), which puts it into the scroll area.
// Parts without data are left out, and the stretch at the end keeps the rest at the top.
QWidget* SkillBrowserSheet::skillDetail(const RemoteSkillListItem& entry)
{
    auto* detail = new QWidget;
    detail->setObjectName(QStringLiteral("skillDetail"));
    auto* column = new QVBoxLayout(detail);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);

    auto* top = new QHBoxLayout;
    auto* titles = new QVBoxLayout;
    titles->setSpacing(4);
    QLabel* title =
        textLabel(entry.title, sized(this, 15, QFont::DemiBold), palette().color(QPalette::WindowText), detail);
    title->setObjectName(QStringLiteral("skillTitle"));
    title->setWordWrap(true);
    titles->addWidget(title);
    titles->addWidget(textLabel(L10n::f(QStringLiteral("automation.skill_browser.version_format"),
                                        {FormatArg(entry.version), FormatArg(entry.runnerVersion)}),
                                sized(this, 10), secondary(this), detail));
    top->addLayout(titles, 1);
    top->addWidget(installButton(entry), 0, Qt::AlignVCenter);
    column->addLayout(top);

    if (entry.description && !entry.description->isEmpty()) {
        QLabel* description = textLabel(*entry.description, font(), secondary(this), detail);
        description->setObjectName(QStringLiteral("skillDescription"));
        description->setWordWrap(true);
        column->addWidget(description);
    }
    if (!entry.tags.isEmpty()) {
        auto* chips = new QWidget(detail);
        chips->setObjectName(QStringLiteral("skillTags"));
        // The number of tags is open, so they wrap into rows instead of widening the detail, which
        // cannot scroll sideways.
        auto* flow = new FlowLayout(6, chips);
        for (const QString& tag : entry.tags)
            flow->addWidget(chip(tag, sized(this, 10), palette().color(QPalette::WindowText),
                                 rgba(secondary(this), 0.1), 4, 8, 3, chips));
        column->addWidget(chips);
    }
    // A catalog entry may come without its manifest; then the detail goes straight on to the
    // installed line.
    if (entry.manifest) {
        column->addWidget(divider(detail));
        column->addWidget(manifestDetail(*entry.manifest));
    }
    // The stored record is fetched rather than asking isInstalled(), because its installation date
    // is shown as well.
    if (const auto installed = m_runner.getSkill(entry.id)) {
        column->addWidget(divider(detail));
        auto* line = new QWidget(detail);
        line->setObjectName(QStringLiteral("installedLine"));
        auto* row = new QHBoxLayout(line);
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(symbolLabel(QStringLiteral("checkmark.circle.fill"), 14, line, green));
        // The time is moved to the local zone before its date is taken: 23:30 UTC on 1 March is
        // already 2 March at UTC+1.
        const QString date = QLocale().toString(installed->installedAt.toLocalTime().date(), QLocale::ShortFormat);
        QLabel* when = textLabel(L10n::f(QStringLiteral("automation.skill_browser.installed_on"), {FormatArg(date)}),
                                 sized(this, 10), secondary(this), line);
        when->setObjectName(QStringLiteral("installedDate"));
        row->addWidget(when);
        row->addStretch(1);
        auto* uninstallButton = new QPushButton(text("uninstall"), line);
        uninstallButton->setObjectName(QStringLiteral("uninstallButton"));
        uninstallButton->setAutoDefault(false);
        uninstallButton->setStyleSheet(QStringLiteral("QPushButton { color: %1; }").arg(red.name()));
        uninstallButton->setFont(sized(this, 10));
        // The handler keeps the id by value, as entry does not live until the click.
        const QString id = entry.id;
        connect(uninstallButton, &QPushButton::clicked, this, [this, id] { uninstall(id); });
        row->addWidget(uninstallButton);
        column->addWidget(line);
    }
    column->addStretch(1);
    return detail;
}

void SkillBrowserSheet::refreshList()
{
    // This tests the loaded skills, not the filtered ones: a search without a hit shows the list
    // page with no rows, while the empty page means that the catalog gave nothing.
    if (m_remoteSkills.isEmpty()) {
        m_listStack->setCurrentIndex(m_isLoading ? 0 : 1);
        // clear() can report a change of the current item, so the guard is needed here as well.
        m_rebuildingList = true;
        m_list->clear();
        m_rebuildingList = false;
        return;
    }
    m_listStack->setCurrentIndex(2);
    m_rebuildingList = true;
    m_list->clear();
    for (const RemoteSkillListItem& entry : filtered()) {
        // Creating the item with the list as its parent appends it at once, which setItemWidget()
        // below needs.
        auto* item = new QListWidgetItem(m_list);
        item->setData(Qt::UserRole, entry.id);
        QWidget* row = skillRow(entry);
        // The list does not measure a row's widget by itself; without this hint the row could be
        // cut off.
        item->setSizeHint(row->sizeHint());
        m_list->setItemWidget(item, row);
        // The rebuild has dropped the selection, so it is restored by id. This happens under the
        // guard and so does not reach selectSkill().
        if (m_selectedSkillID == entry.id)
            m_list->setCurrentItem(item);
    }
    m_rebuildingList = false;
}

// Shows the selected skill if the search still lets it through, else the hint to select one. It
// builds a new view on each call, so the install control and the installed line follow the current
// state.
void SkillBrowserSheet::refreshDetail()
{
    std::optional<RemoteSkillListItem> shown;
    if (m_selectedSkillID) {
        for (const RemoteSkillListItem& entry : filtered()) {
            if (entry.id == *m_selectedSkillID) {
                // Copied, so that the entry outlives the list being searched.
                shown = entry;
                break;
            }
        }
    }
    // The old view may hold the button whose click led here: it goes later.
    if (QWidget* old = m_detailScroll->takeWidget())
        old->deleteLater();
    if (!shown) {
        m_detailStack->setCurrentIndex(0);
        return;
    }
    // setWidget() deletes the widget it replaces at once, which is why the old view had to be
    // taken out before.
    m_detailScroll->setWidget(skillDetail(*shown));
    m_detailStack->setCurrentIndex(1);
}

void SkillBrowserSheet::refreshAll()
{
    refreshList();
    refreshDetail();
}

// Reached from the list's own currentItemChanged. Stopping at an unchanged id spares a rebuild,
// and the guard in refreshList() keeps that rebuild from leading back here.
void SkillBrowserSheet::selectSkill(const std::optional<QString>& id)
{
    if (m_selectedSkillID == id)
        return;
    m_selectedSkillID = id;
    refreshAll();
}

// Keeps to one alert at a time: while a box is open, a further message replaces its text instead
// of stacking a second box on it.
void SkillBrowserSheet::setErrorMessage(const QString& message)
{
    m_errorMessage = message;
    if (!m_alert) {
        m_alert = new QMessageBox(QMessageBox::NoIcon, text("alert_title"), IsolatedText::sentence(message),
                                  QMessageBox::NoButton, this);
        m_alert->setObjectName(QStringLiteral("skillBrowserAlert"));
        QPushButton* ok = m_alert->addButton(text("ok"), QMessageBox::RejectRole);
        m_alert->setDefaultButton(ok);
        // Names the button that Escape stands for, so the keyboard can close the box too.
        m_alert->setEscapeButton(ok);
        m_alert->setAttribute(Qt::WA_DeleteOnClose);
        // The message lasts as long as its box; closing it in whatever way clears m_errorMessage.
        connect(m_alert, &QMessageBox::finished, this, [this] { m_errorMessage.reset(); });
        // open() returns at once, unlike exec(), so the callers here run on to their end while the
        // box is showing.
        m_alert->open();
    } else {
        m_alert->setText(IsolatedText::sentence(message));
    }
}

// loadSkills() sets m_loadStarted before it asks for anything, so hiding and showing the sheet
// again does not load the list a second time.
void SkillBrowserSheet::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_loadStarted)
        loadSkills();
}

// Escape without a modifier asks for dismissal by the same signal as the close button. The sheet
// does not close itself; that is left to whoever listens. Other keys take their usual course.
void SkillBrowserSheet::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        emit dismissRequested();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SkillBrowserSheet::loadSkills()
{
    m_loadStarted = true;
    // Set before refreshList(), which otherwise would show the empty page in place of the loading
    // one.
    m_isLoading = true;
    refreshList();
    Futures::then(m_catalog.fetchSkillList(), this, [this](const PlatformResult<QList<RemoteSkillListItem>>& listed) {
        // Cleared before refreshAll(), so that a failed or empty answer leads to the empty page
        // and not back to the loading one.
        m_isLoading = false;
        if (listed)
            m_remoteSkills = *listed;
        refreshAll();
        if (!listed) {
            qCInfo(lcAutomation) << "skill list failed:" << listed.error().message();
            setErrorMessage(listed.error().message());
        }
    });
}

// Downloads the manifest, stores it through the runner and reports to finish(). The id stands in
// m_installProgress meanwhile, which shows the busy bar and makes a second request for the same
// skill return at once.
void SkillBrowserSheet::install(const RemoteSkillListItem& entry)
{
    const QString id = entry.id;
    if (m_installProgress.contains(id))
        return;
    m_installProgress.insert(id);
    refreshDetail();
    // The installation belongs to the store: it finishes also when the sheet closes.
    const QPointer<SkillBrowserSheet> sheet(this);
    // The callbacks below use this pointer and not the sheet's member, since the sheet may be gone
    // when they run.
    SkillRunner* runner = &m_runner;
    // The common end of an installation: no value means success, a text says why it failed. A
    // failure is logged even when the sheet has closed; the rest needs the sheet.
    auto finish = [sheet, id](const std::optional<QString>& failure) {
        if (failure)
            qCInfo(lcAutomation) << "skill installation failed:" << id << *failure;
        if (!sheet)
            return;
        // The id must go before the refresh, or the detail would be rebuilt with the busy bar
        // still in it.
        sheet->m_installProgress.remove(id);
        sheet->refreshAll();
        if (failure)
            sheet->setErrorMessage(L10n::f(QStringLiteral("automation.skill_browser.install_failed"), {FormatArg(*failure)}));
    };
    const auto download = m_catalog.downloadSkillManifest(id);
    Futures::then(download, runner, [runner, id, finish](const PlatformResult<SkillManifest>& manifest) {
        if (!manifest)
            return finish(manifest.error().message());
        // A good download can still fail to be stored; that error comes from the file system and
        // is worded with its path by describe().
        if (const auto stored = runner->installDownloadedSkill(id, *manifest); !stored)
            return finish(describe(stored.error()));
        finish(std::nullopt);
    });
    // Cancelling needs an end of its own: if finish() were not called, the id would stay in
    // m_installProgress, and with it the busy bar and the refusal of a new try.
    Futures::onCanceled(download, runner, [finish] { finish(text("download_cancelled")); });
}

// Changes the store and nothing else; the panes are redrawn when the runner reports
// installedSkillsChanged.
void SkillBrowserSheet::uninstall(const QString& id)
{
    m_runner.uninstallSkill(id);
}
