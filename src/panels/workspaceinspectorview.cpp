#include "workspaceinspectorview.h"

#include "clickablerow.h"
#include "documents/frontmatter.h"
#include "foundation/textrules.h"
#include "inspectorstyle.h"
#include "settings/icontable.h"
#include "settings/l10n.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

void clearLayout(QVBoxLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // Later: the row may be the sender of the click that led here.
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
}

} // namespace

WorkspaceInspectorView::WorkspaceInspectorView(const TemplateColors& colors, QWidget* parent)
    : QWidget(parent)
    , m_colors(colors)
{
    setObjectName(QStringLiteral("workspaceInspector"));
    using InspectorStyle::color;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(16);

    auto* properties = new QWidget(this);
    auto* propertiesLayout = new QVBoxLayout(properties);
    propertiesLayout->setContentsMargins(0, 0, 0, 0);
    propertiesLayout->setSpacing(10);
    propertiesLayout->addWidget(InspectorStyle::label(L10n::f(QStringLiteral("workspace.inspector.properties")),
                                                      InspectorStyle::headlineFont(), color(colors.text), properties));
    m_propertyRows = new QWidget(properties);
    m_propertyLayout = new QVBoxLayout(m_propertyRows);
    m_propertyLayout->setContentsMargins(0, 0, 0, 0);
    m_propertyLayout->setSpacing(10);
    m_propertyRows->hide();
    propertiesLayout->addWidget(m_propertyRows);
    propertiesLayout->addWidget(InspectorStyle::divider(properties));
    propertiesLayout->addWidget(InspectorStyle::label(L10n::f(QStringLiteral("workspace.inspector.new_property")),
                                                      InspectorStyle::captionFont(), color(colors.text, 0.7),
                                                      properties));
    m_draftKey = new QLineEdit(properties);
    m_draftKey->setObjectName(QStringLiteral("draftKey"));
    m_draftKey->setPlaceholderText(L10n::f(QStringLiteral("workspace.inspector.property_key")));
    propertiesLayout->addWidget(m_draftKey);
    m_draftValue = new QLineEdit(properties);
    m_draftValue->setObjectName(QStringLiteral("draftValue"));
    m_draftValue->setPlaceholderText(L10n::f(QStringLiteral("workspace.inspector.property_value")));
    propertiesLayout->addWidget(m_draftValue);
    m_keyError = InspectorStyle::label(L10n::f(QStringLiteral("workspace.inspector.invalid_key")),
                                       InspectorStyle::caption2Font(), QColor(0xFF, 0x3B, 0x30), properties);
    m_keyError->setWordWrap(true);
    m_keyError->hide();
    propertiesLayout->addWidget(m_keyError);
    m_add = new QPushButton(L10n::f(QStringLiteral("workspace.inspector.add_property")), properties);
    m_add->setObjectName(QStringLiteral("addProperty"));
    m_add->setAutoDefault(false);
    connect(m_add, &QPushButton::clicked, this, &WorkspaceInspectorView::addDraftProperty);
    propertiesLayout->addWidget(m_add, 0, Qt::AlignLeft);
    connect(m_draftKey, &QLineEdit::textEdited, m_keyError, &QWidget::hide);
    layout->addWidget(properties);

    layout->addWidget(InspectorStyle::divider(this));

    auto* backlinks = new QWidget(this);
    auto* backlinksLayout = new QVBoxLayout(backlinks);
    backlinksLayout->setContentsMargins(0, 0, 0, 0);
    backlinksLayout->setSpacing(10);
    backlinksLayout->addWidget(InspectorStyle::label(L10n::f(QStringLiteral("workspace.inspector.backlinks")),
                                                     InspectorStyle::headlineFont(), color(colors.text), backlinks));
    m_noBacklinks = InspectorStyle::label(L10n::f(QStringLiteral("workspace.inspector.no_backlinks")),
                                          InspectorStyle::captionFont(), color(colors.text, 0.7), backlinks);
    backlinksLayout->addWidget(m_noBacklinks);
    m_backlinkList = new QWidget(backlinks);
    m_backlinkLayout = new QVBoxLayout(m_backlinkList);
    m_backlinkLayout->setContentsMargins(0, 0, 0, 0);
    m_backlinkLayout->setSpacing(10);
    backlinksLayout->addWidget(m_backlinkList);
    layout->addWidget(backlinks);
    rebuildBacklinkRows();
}

bool WorkspaceInspectorView::isAcceptableKey(QStringView key)
{
    return Frontmatter::isWritableKey(key) && !key.contains(u"---");
}

void WorkspaceInspectorView::addDraftProperty()
{
    const QString key = TextRules::trimmedWhitespaceAndNewlines(m_draftKey->text());
    if (key.isEmpty())
        return;
    if (!isAcceptableKey(key)) {
        m_keyError->show();
        return;
    }
    m_keyError->hide();
    const DocumentProperty property(key, m_draftValue->text(), DocumentPropertyType::text);
    m_draftKey->clear();
    m_draftValue->clear();
    if (onUpdateProperty)
        onUpdateProperty(property);
}

void WorkspaceInspectorView::setProperties(const QList<DocumentProperty>& properties)
{
    const auto sameShape = [&] {
        if (properties.size() != m_properties.size())
            return false;
        for (qsizetype i = 0; i < properties.size(); ++i)
            if (properties[i].key() != m_properties[i].key() || properties[i].type() != m_properties[i].type())
                return false;
        return true;
    }();
    m_properties = properties;
    if (!sameShape) {
        rebuildPropertyRows();
        return;
    }
    for (qsizetype i = 0; i < properties.size(); ++i) {
        QLineEdit* field = m_valueFields[i];
        // The field the user types in keeps what is typed: the value comes back trimmed.
        if (!field->hasFocus() && field->text() != properties[i].value())
            field->setText(properties[i].value());
    }
}

void WorkspaceInspectorView::rebuildPropertyRows()
{
    clearLayout(m_propertyLayout);
    m_valueFields.clear();
    m_removeButtons.clear();
    for (const DocumentProperty& property : m_properties) {
        auto* row = new QWidget(m_propertyRows);
        auto* rowLayout = new QVBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(4);
        auto* top = new QHBoxLayout;
        top->setSpacing(4);
        top->addWidget(InspectorStyle::label(property.key(), InspectorStyle::captionFont(),
                                             InspectorStyle::color(m_colors.text, 0.55), row));
        top->addStretch(1);
        auto* remove = new QPushButton(row);
        remove->setObjectName(QStringLiteral("remove:") + property.key());
        remove->setIcon(IconTable::icon(QStringLiteral("trash")));
        remove->setFlat(true);
        remove->setAutoDefault(false);
        const QString key = property.key();
        connect(remove, &QPushButton::clicked, this, [this, key] {
            if (onRemoveProperty)
                onRemoveProperty(key);
        });
        top->addWidget(remove);
        rowLayout->addLayout(top);
        auto* field = new QLineEdit(property.value(), row);
        field->setObjectName(QStringLiteral("value:") + property.key());
        field->setPlaceholderText(property.key());
        const DocumentPropertyType type = property.type();
        connect(field, &QLineEdit::textEdited, this, [this, key, type](const QString& text) {
            if (onUpdateProperty)
                onUpdateProperty(DocumentProperty(key, text, type));
        });
        rowLayout->addWidget(field);
        m_propertyLayout->addWidget(row);
        m_valueFields.append(field);
        m_removeButtons.append(remove);
    }
    m_propertyRows->setVisible(!m_properties.isEmpty());
}

QLineEdit* WorkspaceInspectorView::valueField(const QString& key) const
{
    for (qsizetype i = 0; i < m_properties.size(); ++i)
        if (m_properties[i].key() == key)
            return m_valueFields.value(i);
    return nullptr;
}

QPushButton* WorkspaceInspectorView::removeButton(const QString& key) const
{
    for (qsizetype i = 0; i < m_properties.size(); ++i)
        if (m_properties[i].key() == key)
            return m_removeButtons.value(i);
    return nullptr;
}

void WorkspaceInspectorView::setBacklinks(const QList<BacklinkItem>& backlinks)
{
    if (backlinks == m_backlinks)
        return;
    m_backlinks = backlinks;
    rebuildBacklinkRows();
}

void WorkspaceInspectorView::rebuildBacklinkRows()
{
    clearLayout(m_backlinkLayout);
    m_backlinkRows.clear();
    m_noBacklinks->setVisible(m_backlinks.isEmpty());
    m_backlinkList->setVisible(!m_backlinks.isEmpty());
    for (const BacklinkItem& backlink : m_backlinks) {
        auto* row = new ClickableRow(m_backlinkList);
        row->setObjectName(QStringLiteral("backlink"));
        auto* rowLayout = new QVBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(4);
        rowLayout->addWidget(InspectorStyle::label(backlink.source.title,
                                                   InspectorStyle::systemFont(13, QFont::DemiBold),
                                                   InspectorStyle::color(m_colors.text), row));
        QLabel* preview = InspectorStyle::label(backlink.preview, InspectorStyle::captionFont(),
                                                InspectorStyle::color(m_colors.text, 0.7), row);
        preview->setWordWrap(true);
        preview->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        preview->setMaximumHeight(2 * preview->fontMetrics().lineSpacing());
        rowLayout->addWidget(preview);
        row->onClick = [this, backlink] {
            if (onOpenBacklink)
                onOpenBacklink(backlink);
        };
        m_backlinkLayout->addWidget(row);
        m_backlinkLayout->addWidget(InspectorStyle::divider(m_backlinkList));
        m_backlinkRows.append(row);
    }
}

void WorkspaceInspectorView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), InspectorStyle::color(m_colors.background));
    painter.fillRect(rect(), InspectorStyle::withOpacity(QApplication::palette().color(QPalette::WindowText), 0.04));
}
