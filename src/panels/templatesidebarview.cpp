/*
 * Builds a column of widgets from a snapshot, once, in the constructor: a header, a metadata box
 * if there are rows, and a sections box in every case. Each box comes from section(), and the
 * constructor then fills it through the box's own layout. Nothing is rebuilt afterwards, so other
 * texts or colours need a new view. The colours are stored before the constructor's body runs
 * because section() and the painting read the stored copy.
 */
#include "templatesidebarview.h"

#include "inspectorstyle.h"
#include "selectabletextblock.h"
#include "settings/l10n.h"
#include "wrappedlabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

TemplateSidebarView::TemplateSidebarView(const TemplateSidebarSnapshot& snapshot, const TemplateColors& colors,
                                         QWidget* parent)
    : QWidget(parent)
    , m_snapshot(snapshot)
    , m_colors(colors)
{
    setObjectName(QStringLiteral("template"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(18);
    using InspectorStyle::color;
    using InspectorStyle::faint;
    using InspectorStyle::systemFont;

    auto* header = new QWidget(this);
    auto* headerLayout = new QVBoxLayout(header);
    headerLayout->setContentsMargins(0, 0, 0, 0);
    headerLayout->setSpacing(6);
    // The template's own texts wrap inside the column, long words anywhere; past a few
    // lines they are cut.
    QLabel* mode = InspectorStyle::wrappedLabel(snapshot.modeLabel, 3, systemFont(12, QFont::DemiBold),
                                                color(colors.accent), header);
    mode->setObjectName(QStringLiteral("modeLabel"));
    headerLayout->addWidget(mode);
    QLabel* active = InspectorStyle::label(L10n::f(QStringLiteral("Template context is active for this document.")),
                                           systemFont(11), faint(colors, 0.6), header);
    // Lets the sentence, whose length depends on the translation, break over lines instead of
    // asking for its full width.
    active->setWordWrap(true);
    headerLayout->addWidget(active);
    layout->addWidget(header);

    // Without rows both the title and the box are left out, unlike the sections box below, which
    // stays and shows a placeholder.
    if (!snapshot.metadataRows.isEmpty()) {
        // This layout has no parent until addLayout() below hands it to the outer one; the widgets
        // section() puts into it already belong to this view.
        auto* block = new QVBoxLayout;
        block->setSpacing(10);
        QWidget* box = section(L10n::f(QStringLiteral("Metadata")), block, "metadataBox");
        for (const TemplateSidebarSnapshot::MetadataRow& row : snapshot.metadataRows) {
            auto* entry = new QWidget(box);
            auto* entryLayout = new QVBoxLayout(entry);
            entryLayout->setContentsMargins(0, 0, 0, 0);
            entryLayout->setSpacing(2);
            QLabel* label =
                InspectorStyle::wrappedLabel(row.label, 3, systemFont(10, QFont::DemiBold), faint(colors, 0.5), entry);
            label->setObjectName(QStringLiteral("metadataLabel"));
            entryLayout->addWidget(label);
            // Wrapped, anywhere where it must (an address, a long name), and selectable.
            auto* value = new SelectableTextBlock(row.value, entry);
            value->setObjectName(QStringLiteral("metadataValue"));
            value->setFont(systemFont(12));
            QPalette palette = value->palette();
            palette.setColor(QPalette::Text, color(colors.text, 0.85));
            // Base is the role with which Qt's text-entry widgets fill their background;
            // transparent, it covers nothing.
            palette.setColor(QPalette::Base, Qt::transparent);
            value->setPalette(palette);
            entryLayout->addWidget(value);
            // Adds to the layout that section() installed on the box, so entries follow the order
            // of the snapshot's rows.
            box->layout()->addWidget(entry);
        }
        layout->addLayout(block);
    }

    auto* block = new QVBoxLayout;
    block->setSpacing(10);
    QWidget* box = section(L10n::f(QStringLiteral("Sections")), block, "sectionsBox");
    // The placeholder goes into the same box as the entries would; the loop below then has nothing
    // to add.
    if (snapshot.sections.isEmpty()) {
        QLabel* none = InspectorStyle::label(L10n::f(QStringLiteral("No structured headings detected yet.")),
                                             systemFont(12), faint(colors, 0.6), box);
        none->setObjectName(QStringLiteral("noSections"));
        none->setWordWrap(true);
        box->layout()->addWidget(none);
    }
    for (const TemplateSidebarSnapshot::SectionRow& row : snapshot.sections) {
        auto* entry = new QWidget(box);
        auto* entryLayout = new QHBoxLayout(entry);
        entryLayout->setContentsMargins(0, 0, 0, 0);
        entryLayout->setSpacing(8);
        // One # for each level, so level 3 gives "###"; a negative level counts as 0 and gives an
        // empty mark.
        QLabel* mark = InspectorStyle::label(QString(qMax(0, row.level), u'#'), systemFont(10, QFont::DemiBold),
                                             color(colors.accent, 0.8), entry);
        mark->setObjectName(QStringLiteral("headingMark"));
        // The same width at every level, so that all titles begin at the same left edge.
        mark->setFixedWidth(20);
        mark->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        // A heading of long words wraps inside the box; past a few lines it is cut.
        auto* title = new WrappedLabel(row.title, 3, entry);
        title->setObjectName(QStringLiteral("sectionTitle"));
        title->setFont(systemFont(12));
        QPalette palette = title->palette();
        palette.setColor(QPalette::WindowText, color(colors.text, 0.85));
        title->setPalette(palette);
        entryLayout->addWidget(mark, 0, Qt::AlignTop);
        // The stretch of 1 gives the title the width left over by the mark and the gap, 28 pixels
        // in all. Both are aligned to the top, so the mark stays beside the first line when the
        // title wraps.
        entryLayout->addWidget(title, 1, Qt::AlignTop);
        box->layout()->addWidget(entry);
    }
    layout->addLayout(block);
}

// Adds the title and an empty box to `into` and returns the box with its layout in place, ready
// for the caller to fill. The name serves both as object name and as selector in the style sheet,
// so it must be a valid identifier there and differ between the boxes.
QWidget* TemplateSidebarView::section(const QString& title, QVBoxLayout* into, const char* name)
{
    into->addWidget(InspectorStyle::label(title, InspectorStyle::systemFont(11, QFont::DemiBold),
                                          InspectorStyle::color(m_colors.text, 0.65), this));
    auto* box = new QWidget(this);
    box->setObjectName(QLatin1String(name));
    // Lets a plain QWidget draw the background and border that the style sheet gives it.
    box->setAttribute(Qt::WA_StyledBackground);
    const QColor fill = InspectorStyle::color(m_colors.codeBackground, 0.35);
    const QColor border = InspectorStyle::color(m_colors.text, 0.08);
    // Writes the alpha as a number from 0 to 255, so an opacity of 0.35 goes in as 89.
    const auto rgba = [](const QColor& c) {
        return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
    };
    // The #name selector limits the rule to the box itself; a rule without it would pass down to
    // the widgets inside and draw a border around them too.
    box->setStyleSheet(QStringLiteral("QWidget#%1 { background: %2; border: 1px solid %3; border-radius: 8px; }")
                           .arg(QLatin1String(name), rgba(fill), rgba(border)));
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(10);
    into->addWidget(box);
    return box;
}

void TemplateSidebarView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // A parent paints before its children, so this fill lies under the texts and boxes. At 0.92 a
    // little of what is behind the view shows through.
    painter.fillRect(rect(), InspectorStyle::color(m_colors.background, 0.92));
}
