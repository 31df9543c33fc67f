/*
 * Fills the template gallery's preview pane from the model's current choice. refresh() compares a
 * signature text with the stored one and, when they differ, discards m_content and has one of
 * three builders fill a new widget. A built-in template comes before a platform one, and the
 * placeholder stands when neither is chosen. The builders read the model at that moment; the
 * buttons hand copies of what they act on back to it. What a click changes shows here once
 * refresh() is called again.
 */
#include "templategallerypreview.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "bundletemplatecatalog.h"
#include "settings/icontable.h"
#include "settings/l10n.h"
#include "settings/localizationbus.h"
#include "sheetparts.h"
#include "templategallerymodel.h"

using SheetParts::plainLabel;
using SheetParts::rule;
using SheetParts::scaled;
using SheetParts::secondary;
using SheetParts::text;

namespace {

// A label above its value; nothing when the value is absent or empty.
void addChip(QHBoxLayout* row, const QString& label, const std::optional<QString>& value, QWidget* parent)
{
    // A missing value and an empty one both end here, before a widget is made, so no caption
    // stands without a value and no gap is left in the row.
    if (!value || value->isEmpty())
        return;
    auto* chip = new QWidget(parent);
    auto* column = new QVBoxLayout(chip);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    QLabel* caption = secondary(plainLabel(label, chip));
    caption->setFont(scaled(caption->font(), 0.8));
    column->addWidget(caption);
    QLabel* shown = plainLabel(*value, chip);
    shown->setFont(scaled(shown->font(), 0.9));
    shown->setObjectName(QStringLiteral("chipValue"));
    column->addWidget(shown);
    row->addWidget(chip);
}

// The title of a preview's header, on the row of its buttons.
QLabel* headerTitle(const QString& title, QWidget* parent)
{
    QLabel* heading = plainLabel(title, parent);
    heading->setObjectName(QStringLiteral("previewTitle"));
    heading->setFont(scaled(heading->font(), 1.25, true));
    heading->setWordWrap(true);
    return heading;
}

// The description under the header's row, as wide as the pane, never cut.
QLabel* headerDescription(const QString& description, QWidget* parent)
{
    QLabel* detail = secondary(plainLabel(description, parent));
    detail->setObjectName(QStringLiteral("previewDescription"));
    detail->setWordWrap(true);
    // Minimum makes the size hint's height a floor: when the pane is short of room, the template
    // text below gives way, not the description.
    detail->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    return detail;
}

// The template text: selectable, monospaced, on a faint rounded ground.
QPlainTextEdit* templateText(const QString& value, QWidget* parent)
{
    auto* view = new QPlainTextEdit(parent);
    view->setObjectName(QStringLiteral("previewText"));
    view->setReadOnly(true);
    // This has to follow setReadOnly(), which sets interaction flags of its own. Selection by
    // keyboard is added so that text can be marked without a mouse.
    view->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    view->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    view->setPlainText(value);
    view->setFrameShape(QFrame::NoFrame);
    const QColor ground = view->palette().color(QPalette::PlaceholderText);
    view->setStyleSheet(QStringLiteral("QPlainTextEdit { background: rgba(%1, %2, %3, 0.08); border-radius: 8px; "
                                       "padding: 12px; }")
                            .arg(ground.red())
                            .arg(ground.green())
                            .arg(ground.blue()));
    return view;
}

} // namespace

// The layout is made once and stays; refresh() swaps the content widget inside it. The call here
// builds the first content. The model is held by reference and must be alive whenever refresh()
// runs or a button is clicked.
TemplateGalleryPreview::TemplateGalleryPreview(TemplateGalleryModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    refresh();
}

// Joins the language version and the shown row's key, so that a change in either makes the whole
// differ. With version 3 and a built-in template "letter" the result is "3", the separator 0x1f,
// then "bundle:letter".
QString TemplateGalleryPreview::signature() const
{
    // The texts are worded as the preview is built: a language switch builds it again.
    return QString::number(LocalizationBus::shared().version()) + QLatin1Char('\x1f') + shownRow();
}

// The tests come in the same order as in refresh(), a built-in template before a platform one. The
// two must agree, or the key would describe another preview than the one built.
QString TemplateGalleryPreview::shownRow() const
{
    if (const auto row = m_model.previewedBundle())
        return QStringLiteral("bundle:") + row->id;
    if (const auto item = m_model.previewedRemote()) {
        // The three digits after the summary stand for installable, installing and installed. An
        // installable template goes from "100" to "110" while it is being installed and to "101"
        // once its file is held; each step gives a new key and so a new action area.
        QString key = QStringLiteral("remote:") + item->id + QLatin1Char('\x1f') + item->title + QLatin1Char('\x1f')
            + item->summary + QLatin1Char('\x1f') + QString::number(item->isInstallable)
            + QString::number(m_model.isInstalling()) + QString::number(bool(m_model.installedArtifact(item->id)));
        // The fetched preview lengthens the key when it arrives, and the rebuild that follows
        // replaces the progress bar with the text. The markdown goes in as a hash, which keeps the
        // key short.
        if (const auto& preview = m_model.preview())
            key += QLatin1Char('\x1f') + preview->templateID + QLatin1Char('\x1f') + preview->title
                + QLatin1Char('\x1f') + QString::number(qHash(preview->previewMarkdown));
        return key;
    }
    return QStringLiteral("placeholder");
}

// Takes the old content out of the pane at once but leaves its deletion to the event loop. Without
// the pane as parent it is also out of reach of a child lookup by object name, which then finds
// the new content's widgets.
void TemplateGalleryPreview::clear()
{
    if (m_content) {
        // Later: a button of the old content may be the one whose click led here.
        m_layout->removeWidget(m_content);
        m_content->hide();
        m_content->setParent(nullptr);
        m_content->deleteLater();
        m_content = nullptr;
    }
}

void TemplateGalleryPreview::refresh()
{
    const QString now = signature();
    // An equal signature returns before a widget is touched, which keeps the template text's
    // scroll position and selection through unrelated model changes.
    if (now == m_signature && m_content)
        return;
    m_signature = now;
    clear();
    m_content = new QWidget(this);
    m_layout->addWidget(m_content);
    if (m_model.previewedBundle())
        buildBundlePreview();
    else if (m_model.previewedRemote())
        buildRemotePreview();
    else
        buildPlaceholder();
}

void TemplateGalleryPreview::buildBundlePreview()
{
    // A copy, since the two click handlers keep it for as long as the buttons live, while the
    // model's choice can move on.
    const BundleTemplate row = *m_model.previewedBundle();
    m_shownKind = QStringLiteral("bundle:") + row.id;
    // When loading fails the preview is still built: with no front matter the id stands as the
    // title, the description is empty and the text view is blank.
    const std::optional<QString> loaded = BundleTemplateCatalog::load(row);
    const auto fm = loaded ? BundleTemplateCatalog::parseFrontMatter(*loaded) : QHash<QString, QString>{};

    auto* column = new QVBoxLayout(m_content);
    column->setSpacing(12);
    auto* header = new QHBoxLayout;
    header->setAlignment(Qt::AlignTop);
    header->addWidget(headerTitle(fm.value(QStringLiteral("title"), row.id), m_content), 1);
    auto* insert = new QPushButton(text("views.templategallerysheet.insert_into_editor"), m_content);
    insert->setObjectName(QStringLiteral("insertButton"));
    // In a dialog a focused auto-default button takes over the Enter key; with that switched off
    // here, Enter stays with the use button, the default.
    insert->setAutoDefault(false);
    auto* use = new QPushButton(text("views.templategallerysheet.use_template"), m_content);
    use->setObjectName(QStringLiteral("useButton"));
    use->setDefault(true);
    connect(insert, &QPushButton::clicked, this, [this, row] { m_model.insertBundle(row); });
    connect(use, &QPushButton::clicked, this, [this, row] { m_model.useBundle(row); });
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addWidget(insert);
    buttons->addWidget(use);
    header->addLayout(buttons);
    column->addLayout(header);
    column->addWidget(headerDescription(fm.value(QStringLiteral("description")), m_content));

    auto* chips = new QHBoxLayout;
    chips->setSpacing(12);
    addChip(chips, text("views.templategallerysheet.language"), TemplateGalleryModel::languageName(row.language),
            m_content);
    addChip(chips, text("views.templategallerysheet.category"), fm.value(QStringLiteral("category")), m_content);
    addChip(chips, text("views.templategallerysheet.theme"),
            fm.contains(QStringLiteral("recommended_theme"))
                ? std::optional(fm.value(QStringLiteral("recommended_theme")))
                : std::nullopt,
            m_content);
    chips->addStretch(1);
    column->addLayout(chips);
    column->addWidget(rule(Qt::Horizontal, m_content));
    column->addWidget(templateText(loaded.value_or(QString()), m_content), 1);
}

void TemplateGalleryPreview::buildRemotePreview()
{
    const RemoteTemplateCatalogItem item = *m_model.previewedRemote();
    m_shownKind = QStringLiteral("remote:") + item.id;
    // A reference into the model, for use while building: the click handlers capture the item and
    // the file's address by value instead, so they do not depend on this preview still being held.
    const std::optional<RemoteTemplatePreview>& preview = m_model.preview();

    auto* column = new QVBoxLayout(m_content);
    column->setSpacing(12);
    auto* header = new QHBoxLayout;
    header->setAlignment(Qt::AlignTop);
    header->addWidget(headerTitle(preview ? preview->title : item.title, m_content), 1);

    // The action area: install, and the installed file.
    auto* actions = new QHBoxLayout;
    actions->setSpacing(10);
    if (item.isInstallable) {
        auto* install = new QPushButton(m_model.isInstalling() ? text("views.templategallerysheet.installing")
                                                               : text("views.templategallerysheet.install"),
                                        m_content);
        install->setObjectName(QStringLiteral("installButton"));
        install->setDefault(true);
        // Disabled while an installation runs, so a second click cannot start another; when it
        // ends the signature differs and the button is built anew, enabled.
        install->setEnabled(!m_model.isInstalling());
        connect(install, &QPushButton::clicked, this, [this, item] { m_model.install(item); });
        actions->addWidget(install);
    }
    if (const auto artifact = m_model.installedArtifact(item.id)) {
        auto* mark = new QLabel(m_content);
        mark->setPixmap(IconTable::icon(QStringLiteral("checkmark.circle.fill")).pixmap(14, 14));
        actions->addWidget(mark);
        QLabel* installed = plainLabel(text("views.templategallerysheet.installed"), m_content);
        installed->setObjectName(QStringLiteral("installedLabel"));
        installed->setStyleSheet(QStringLiteral("color: #34c759;"));
        installed->setFont(scaled(installed->font(), 0.85));
        actions->addWidget(installed);
        auto* open = new QPushButton(text("views.templategallerysheet.open_installed"), m_content);
        open->setObjectName(QStringLiteral("openInstalledButton"));
        open->setAutoDefault(false);
        const QUrl url = artifact->fileURL;
        connect(open, &QPushButton::clicked, this, [this, url] { m_model.openInstalled(url); });
        actions->addWidget(open);
    }
    header->addLayout(actions);
    column->addLayout(header);
    column->addWidget(headerDescription(preview ? preview->summary : item.summary, m_content));

    // Each chip: the preview's field when a preview is held and has it, else the item's.
    const auto pick = [&preview](const std::optional<QString> RemoteTemplatePreview::*previewField,
                                 const std::optional<QString>& itemValue) {
        // The member pointer lets one test serve all three chips. A preview's field that is set
        // but empty still wins over the item's value, and addChip() then leaves the chip out.
        if (preview && (*preview).*previewField)
            return (*preview).*previewField;
        return itemValue;
    };
    auto* chips = new QHBoxLayout;
    chips->setSpacing(12);
    addChip(chips, text("views.templategallerysheet.language"), pick(&RemoteTemplatePreview::language, item.language),
            m_content);
    addChip(chips, text("views.templategallerysheet.author"), pick(&RemoteTemplatePreview::author, item.author),
            m_content);
    addChip(chips, text("views.templategallerysheet.category"), pick(&RemoteTemplatePreview::category, item.category),
            m_content);
    chips->addStretch(1);
    column->addLayout(chips);
    column->addWidget(rule(Qt::Horizontal, m_content));

    // With the text at hand the preview is complete. What follows the return is the waiting state,
    // where a range of 0 to 0 makes the bar run without a known end.
    if (preview) {
        column->addWidget(templateText(preview->previewMarkdown, m_content), 1);
        return;
    }
    auto* loading = new QWidget(m_content);
    auto* centred = new QVBoxLayout(loading);
    centred->addStretch(1);
    auto* bar = new QProgressBar(loading);
    bar->setRange(0, 0);
    bar->setMaximumWidth(200);
    centred->addWidget(bar, 0, Qt::AlignHCenter);
    QLabel* label = plainLabel(text("views.templategallerysheet.loading_preview"), loading);
    label->setObjectName(QStringLiteral("loadingPreview"));
    centred->addWidget(label, 0, Qt::AlignHCenter);
    centred->addStretch(1);
    column->addWidget(loading, 1);
}

void TemplateGalleryPreview::buildPlaceholder()
{
    m_shownKind = QStringLiteral("placeholder");
    auto* column = new QVBoxLayout(m_content);
    column->setSpacing(12);
    column->addStretch(1);
    auto* symbol = new QLabel(m_content);
    symbol->setPixmap(IconTable::icon(QStringLiteral("doc.text.magnifyingglass")).pixmap(30, 30));
    column->addWidget(symbol, 0, Qt::AlignHCenter);
    QLabel* headline = plainLabel(text("views.templategallerysheet.select_a_template"), m_content);
    headline->setFont(scaled(headline->font(), 1.0, true));
    column->addWidget(headline, 0, Qt::AlignHCenter);
    QLabel* hint = secondary(plainLabel(text("views.templategallerysheet.choose_hint"), m_content));
    hint->setObjectName(QStringLiteral("placeholderHint"));
    hint->setWordWrap(true);
    hint->setAlignment(Qt::AlignHCenter);
    hint->setFont(scaled(hint->font(), 0.85));
    // At most 260 wide, and as tall as its lines there: a centred label is given the
    // height of its size hint, which guesses another width, and lost its second line.
    const int width = std::min(260, hint->fontMetrics().horizontalAdvance(hint->text()) + 2);
    // A hint 180 pixels long gets a width of 182; one of 400 gets 260 and wraps. The height is
    // then asked for that very width, so the two lines belong together.
    hint->setFixedWidth(width);
    hint->setMinimumHeight(hint->heightForWidth(width));
    column->addWidget(hint, 0, Qt::AlignHCenter);
    column->addStretch(1);
}
