/*
 * Shows a document's properties as editable rows, a small form for adding one, and the backlinks.
 * Nothing is written here: an edit goes out through a callback such as onUpdateProperty, and the
 * resulting properties are expected back through setProperties. That call refreshes the rows in
 * place while their shape is the same and builds them anew otherwise. Each row remembers the value
 * or items its own last edit should produce, so a returning edit leaves the focused field alone
 * while a change from elsewhere replaces its text. The undo and redo keys pressed in a field are
 * handed to the owner.
 */
#include "workspaceinspectorview.h"

#include "backlinklist.h"
#include "clickablerow.h"
#include "documents/frontmatter.h"
#include "elidinglabel.h"
#include "elidinglineedit.h"
#include "foundation/isolatedtext.h"
#include "foundation/textrules.h"
#include "inspectorrowlimit.h"
#include "inspectorstyle.h"
#include "settings/icontable.h"
#include "settings/l10n.h"
#include "wrappedlabel.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QTextBlock>
#include <QTextLayout>
#include <QVBoxLayout>
#include <QtMath>
#include <algorithm>

namespace {

// Empties the layout for a rebuild. Just the widgets placed directly in it are disposed of, so
// each row has to be one widget that holds its parts as children.
void clearLayout(QVBoxLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // Later: the row may be the sender of the click that led here.
            widget->hide();
            widget->deleteLater();
        }
        // A layout item doesn't own its widget, so this frees the item alone and the widget lives
        // on until its deferred deletion.
        delete item;
    }
}

// A list's item box, told when its width changes.
class ItemsBox final : public QPlainTextEdit {
public:
    using QPlainTextEdit::QPlainTextEdit;

    std::function<void()> onWidthChanged;

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QPlainTextEdit::resizeEvent(event);
        // The callback sets a fixed height, which causes another resize. Comparing widths alone
        // keeps that second event from calling back again.
        if (onWidthChanged && event->size().width() != event->oldSize().width())
            onWidthChanged();
    }
};

} // namespace

// Builds the fixed parts, with the property rows and the backlink list hidden until there is
// something to show. The callbacks are looked up when they are needed, so they can be set after
// construction.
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
    // The error goes as soon as the user types in the key field. textEdited isn't sent for changes
    // made by code, so clearing the field has to hide the error itself.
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
    // Longer in some languages than the column is wide.
    m_noBacklinks->setWordWrap(true);
    backlinksLayout->addWidget(m_noBacklinks);
    m_backlinkList = new BacklinkList(colors, backlinks);
    m_backlinkList->onOpen = [this](const BacklinkItem& backlink) {
        if (onOpenBacklink)
            onOpenBacklink(backlink);
    };
    m_backlinkList->hide();
    backlinksLayout->addWidget(m_backlinkList);
    layout->addWidget(backlinks);
}

// Besides what Frontmatter refuses, a key may not hold three dashes in a row, the mark that fences
// a front matter block: "a---b" is refused here, while "a--b" is left to isWritableKey to judge.
bool WorkspaceInspectorView::isAcceptableKey(QStringView key)
{
    return Frontmatter::isWritableKey(key) && !key.contains(u"---");
}

// Sends the draft out as a text property. A blank key does nothing, and a refused key shows the
// error; both leave what was typed in place. The key is trimmed, the value goes out as typed.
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
    // Takes the value before the fields are cleared. They are cleared before the callback runs, so
    // whatever it triggers finds an empty draft.
    const DocumentProperty property(key, m_draftValue->text(), DocumentPropertyType::text);
    m_draftKey->clear();
    m_draftValue->clear();
    if (onUpdateProperty)
        onUpdateProperty(property);
}

void WorkspaceInspectorView::clearDraft()
{
    m_draftKey->clear();
    m_draftValue->clear();
    m_keyError->hide();
}

// Takes the document's current properties, including those that result from an edit made here.
// Refreshing in place keeps the focus and the cursor in the field being typed in; a rebuild
// replaces the fields and loses both.
void WorkspaceInspectorView::setProperties(const QList<DocumentProperty>& properties)
{
    // Worked out against the old list, so it must run before m_properties is replaced. A changed
    // value keeps the shape; a key added, removed, renamed or moved breaks it, and so does a value
    // that grows past what a field takes. The type counts for a line because its edit handler
    // holds the type it was built with.
    const auto sameShape = [&] {
        if (properties.size() != m_properties.size())
            return false;
        for (qsizetype i = 0; i < properties.size(); ++i) {
            const DocumentProperty& now = properties[i];
            const DocumentProperty& before = m_properties[i];
            // A list's type follows its items; its row serves them all.
            if (now.key() != before.key() || now.form() != before.form()
                || (now.form() == DocumentProperty::Form::line && now.type() != before.type())
                || editedInTextOnly(now) != editedInTextOnly(before))
                return false;
        }
        return true;
    }();
    m_properties = properties;
    if (!sameShape) {
        rebuildPropertyRows();
        return;
    }
    // There can be fewer rows than properties, since rebuildPropertyRows stops at the row limit;
    // the rest have no widgets to refresh.
    for (qsizetype i = 0; i < properties.size() && i < m_rows.size(); ++i) {
        PropertyRow& row = m_rows[i];
        const DocumentProperty& property = properties[i];
        if (row.value) {
            // The field the user types in keeps what is typed while the value is the one
            // its own edit gave (it comes back trimmed); any other value is the document's
            // news, an undo above all, and is shown.
            const bool ownEdit = row.value->hasFocus() && property.value() == row.expectedValue;
            // Equal text is not set again, which would move the cursor. setText sends no
            // textEdited, so showing a value never reports it as an edit.
            if (!ownEdit && row.value->text() != property.value()) {
                row.value->setText(property.value());
                if (!row.value->hasFocus())
                    row.value->setCursorPosition(0); // a long value shows its start
            }
            // Must come before expectedValue is overwritten. While the document returns the
            // expected value, the quoting noted earlier stays and serves the next keystroke too; a
            // value from elsewhere brings its own quoting along.
            if (property.value() != row.expectedValue)
                row.quoting = property.quoting().value_or(DocumentProperty::Quoting::plain);
            row.expectedValue = property.value();
        }
        if (row.items)
            showItems(row, property.items());
        if (row.nestedLines)
            row.nestedLines->setText(textOnlyLines(property));
    }
}

// Tells whether a property is shown read-only with a hint instead of in a field. Nested values
// are; a line is when its value is longer than longestFieldValue, and a list when a single item
// is. A value of exactly that length still gets a field, and many short items don't count against
// a list.
bool WorkspaceInspectorView::editedInTextOnly(const DocumentProperty& property)
{
    switch (property.form()) {
    case DocumentProperty::Form::nested:
        return true;
    case DocumentProperty::Form::line:
        return property.value().size() > longestFieldValue;
    case DocumentProperty::Form::list:
        return std::ranges::any_of(property.items(),
                                   [](const QString& item) { return item.size() > longestFieldValue; });
    }
    return false;
}

QString WorkspaceInspectorView::textOnlyLines(const DocumentProperty& property)
{
    return property.form() == DocumentProperty::Form::line ? property.value() : property.items().join(u'\n');
}

// Turns the box's text into items, one per line, trimmed and without blank lines: "a", an empty
// line and " b " give "a" and "b". Order and duplicates are kept, and a text of blank lines gives
// an empty list.
QStringList WorkspaceInspectorView::itemsOfText(const QString& text)
{
    QStringList items;
    for (const QStringView line : QStringView(text).split(u'\n')) {
        const QString item = TextRules::trimmedWhitespaceAndNewlines(line.toString());
        if (!item.isEmpty())
            items.append(item);
    }
    return items;
}

// Predicts the value the document will report after an edit, by writing the property into an empty
// text and parsing that again. If it can't be written, or doesn't read back as exactly one
// property, the value as typed is the best guess.
QString WorkspaceInspectorView::valueReadBack(const DocumentProperty& property)
{
    const std::optional<QString> written = Frontmatter::settingProperty(QString(), property);
    if (!written)
        return property.value();
    const QList<DocumentProperty> read = Frontmatter::parsedProperties(*written);
    return read.size() == 1 ? read.first().value() : property.value();
}

void WorkspaceInspectorView::showItems(PropertyRow& row, const QStringList& items)
{
    QPlainTextEdit* field = row.items;
    // Compared with the items expected so far, so this has to precede the assignment below.
    const bool ownEdit = field->hasFocus() && items == row.expectedItems;
    row.expectedItems = items;
    // A text that already stands for these items is left alone even without the focus, so an empty
    // line or extra spaces in the box survive a refresh.
    if (ownEdit || itemsOfText(field->toPlainText()) == items)
        return;
    // Unlike textEdited of a line edit, textChanged is also sent for setPlainText. The flag keeps
    // the handler from reporting the document's own items back as an edit.
    m_showingItems = true;
    field->setPlainText(items.join(u'\n'));
    m_showingItems = false;
}

// Makes the box that edits a list, one item per line. Its handler finds the property by key at
// each change, so it works with the current value and type even after refreshes in place.
QPlainTextEdit* WorkspaceInspectorView::makeItemsField(const DocumentProperty& property, QWidget* parent)
{
    auto* field = new ItemsBox(parent);
    field->setObjectName(QStringLiteral("items:") + property.key());
    field->setPlaceholderText(L10n::f(QStringLiteral("workspace.inspector.list_items")));
    field->setTabChangesFocus(true);
    field->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    field->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    field->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    field->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    field->setPlainText(property.items().join(u'\n'));
    // The box keeps no undo history of its own; the event filter passes the undo and redo keys to
    // the owner.
    field->setUndoRedoEnabled(false);
    field->installEventFilter(this);
    // As high as its lines, one for a single item; more than the most scroll. An item
    // wider than the box wraps, and each of its lines counts: the box would otherwise
    // show the top of its second line cut in half.
    const auto fitHeight = [field] {
        QAbstractTextDocumentLayout* layout = field->document()->documentLayout();
        int lines = 0;
        for (QTextBlock block = field->document()->firstBlock(); block.isValid() && lines < maxItemLines;
             block = block.next()) {
            layout->blockBoundingRect(block); // laid out at the box's width now
            // A block whose layout has no lines yet still counts as one. Three items of which one
            // wraps onto a second line make four lines, and the loop stops once maxItemLines is
            // reached.
            lines += std::max(1, block.layout()->lineCount());
        }
        lines = std::clamp(lines, 1, maxItemLines);
        // The view counts a line as shown only with a pixel to spare below the margin.
        const int margins = 2 * (field->frameWidth() + qCeil(field->document()->documentMargin())) + 1;
        // With a frame of 1 and a document margin of 4, the margins come to 2 * (1 + 4) + 1 = 11
        // pixels; two lines of 16 pixels then give a height of 43.
        field->setFixedHeight(lines * field->fontMetrics().lineSpacing() + margins);
    };
    fitHeight();
    // A new width wraps the items anew.
    field->onWidthChanged = fitHeight;
    const QString key = property.key();
    connect(field, &QPlainTextEdit::textChanged, this, [this, field, key, fitHeight] {
        // Comes before the checks, because items filled in by showItems need a new height as well.
        fitHeight();
        if (m_showingItems || !onUpdateProperty)
            return;
        const QStringList items = itemsOfText(field->toPlainText());
        for (const DocumentProperty& property : m_properties) {
            if (property.key() != key)
                continue;
            // A line begun or left empty changes no item.
            if (property.items() == items)
                return;
            // Noted before the callback runs, since the owner may call setProperties from within
            // it, and showItems then has to recognise these items as the box's own.
            for (qsizetype i = 0; i < m_rows.size(); ++i)
                if (m_rows[i].items == field)
                    m_rows[i].expectedItems = items;
            onUpdateProperty(
                DocumentProperty(key, property.value(), property.type(), DocumentProperty::Form::list, items));
            // Leaves the loop at once: the callback may have replaced m_properties, the list being
            // walked.
            return;
        }
    });
    return field;
}

// Replaces all property rows. m_rows is emptied along with the layout so that it holds no pointer
// to a widget about to be deleted. Afterwards m_rows[i] belongs to m_properties[i] for every row
// shown, which setProperties and row() rely on.
void WorkspaceInspectorView::rebuildPropertyRows()
{
    clearLayout(m_propertyLayout);
    m_rows.clear();
    // The old row was in the layout just cleared and is about to be deleted, and a new one is made
    // only when properties are left over.
    m_moreProperties = nullptr;
    const qsizetype shown = std::min(m_properties.size(), InspectorRowLimit::maxRows);
    for (const DocumentProperty& property : QList<DocumentProperty>(m_properties.first(shown))) {
        PropertyRow widgets;
        auto* row = new QWidget(m_propertyRows);
        auto* rowLayout = new QVBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(4);
        auto* top = new QHBoxLayout;
        top->setSpacing(4);
        auto* keyLabel = new ElidingLabel(property.key(), Qt::ElideMiddle, row);
        keyLabel->setFont(InspectorStyle::captionFont());
        QPalette palette = keyLabel->palette();
        palette.setColor(QPalette::WindowText, InspectorStyle::faint(m_colors, 0.55));
        keyLabel->setPalette(palette);
        keyLabel->setToolTip(property.key());
        top->addWidget(keyLabel, 1);
        // The handlers below outlive this loop, so they capture a copy of the key and not the
        // property.
        const QString key = property.key();
        // A nested value is edited in the text only, removing included.
        if (property.form() != DocumentProperty::Form::nested) {
            auto* remove = new QPushButton(row);
            remove->setObjectName(QStringLiteral("remove:") + property.key());
            remove->setIcon(IconTable::icon(QStringLiteral("trash")));
            remove->setFlat(true);
            remove->setAutoDefault(false);
            connect(remove, &QPushButton::clicked, this, [this, key] {
                if (onRemoveProperty)
                    onRemoveProperty(key);
            });
            top->addWidget(remove);
            widgets.remove = remove;
        }
        rowLayout->addLayout(top);
        // A line or list too long for a field is shown the way a nested value is. It keeps its
        // remove button, though, because the test above asks for the real form.
        switch (editedInTextOnly(property) ? DocumentProperty::Form::nested : property.form()) {
        case DocumentProperty::Form::line: {
            auto* field = new ElidingLineEdit(property.value(), row);
            // A long value shows its start until the user goes into it.
            field->setCursorPosition(0);
            field->setObjectName(QStringLiteral("value:") + property.key());
            field->setPlaceholderText(property.key());
            // The field's preferred width is ignored, so it takes the width of the column and
            // doesn't push it wider.
            field->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
            field->installEventFilter(this);
            const DocumentPropertyType type = property.type();
            widgets.expectedValue = property.value();
            widgets.quoting = property.quoting().value_or(DocumentProperty::Quoting::plain);
            // Runs for the user's edits only. The row is found by its field, and its quoting and
            // expected value are settled before the callback, which may lead straight back into
            // setProperties.
            connect(field, &QLineEdit::textEdited, this, [this, field, key, type](const QString& text) {
                DocumentProperty edited(key, text, type);
                for (PropertyRow& row : m_rows)
                    if (row.value == field) {
                        edited.setQuoting(row.quoting);
                        // If "abc " with a trailing space reads back as "abc", then "abc" is
                        // expected. When the document returns it, the focused field keeps the
                        // space, and the user can go on to type the next word.
                        row.expectedValue = valueReadBack(edited);
                    }
                if (onUpdateProperty)
                    onUpdateProperty(edited);
            });
            rowLayout->addWidget(field);
            widgets.value = field;
            break;
        }
        case DocumentProperty::Form::list:
            widgets.items = makeItemsField(property, row);
            widgets.expectedItems = property.items();
            rowLayout->addWidget(widgets.items);
            break;
        case DocumentProperty::Form::nested: {
            // Long words wrap where they must; a line of its own for every item and a
            // few more for wrapping, then the rest is cut (it is edited in the text).
            const int shownLines = property.form() == DocumentProperty::Form::nested
                ? int(std::min<qsizetype>(400, property.items().size() * 4 + 2))
                : 4;
            auto* lines = new WrappedLabel(textOnlyLines(property), shownLines, row);
            lines->setFont(InspectorStyle::systemFont(11, QFont::Normal, true));
            QPalette linesPalette = lines->palette();
            linesPalette.setColor(QPalette::WindowText, InspectorStyle::color(m_colors.text, 0.8));
            lines->setPalette(linesPalette);
            lines->setObjectName(QStringLiteral("nested:") + property.key());
            rowLayout->addWidget(lines);
            QLabel* hint = InspectorStyle::label(
                L10n::f(property.form() == DocumentProperty::Form::nested
                            ? QStringLiteral("workspace.inspector.edit_in_text")
                            : QStringLiteral("workspace.inspector.edit_long_in_text")),
                InspectorStyle::caption2Font(), InspectorStyle::faint(m_colors, 0.55), row);
            QFont italic = hint->font();
            italic.setItalic(true);
            hint->setFont(italic);
            hint->setWordWrap(true);
            hint->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            rowLayout->addWidget(hint);
            widgets.nestedLines = lines;
            widgets.nestedHint = hint;
            break;
        }
        }
        m_propertyLayout->addWidget(row);
        m_rows.append(widgets);
    }
    // The properties past the limit are represented by a single row giving access to the text; it
    // isn't added to m_rows, which would break the match with m_properties.
    if (m_properties.size() > shown) {
        m_moreProperties = InspectorRowLimit::moreRow(
            m_properties.size() - shown, m_colors,
            [this] {
                if (onShowPropertiesInText)
                    onShowPropertiesInText();
            },
            m_propertyRows);
        m_propertyLayout->addWidget(m_moreProperties);
    }
    m_propertyRows->setVisible(!m_properties.isEmpty());
}

// Finds a row by the position of its key. Null for an unknown key and for a property past the row
// limit; if a key occurs twice, the first one is found. The pointer holds only until the rows are
// next rebuilt.
const WorkspaceInspectorView::PropertyRow* WorkspaceInspectorView::row(const QString& key) const
{
    for (qsizetype i = 0; i < m_properties.size() && i < m_rows.size(); ++i)
        if (m_properties[i].key() == key)
            return &m_rows[i];
    return nullptr;
}

// Null also when the row exists but shows its property in another way, as a list or as read-only
// text; the lookups below follow the same rule.
ElidingLineEdit* WorkspaceInspectorView::valueField(const QString& key) const
{
    const PropertyRow* found = row(key);
    return found ? found->value : nullptr;
}

QPlainTextEdit* WorkspaceInspectorView::itemsField(const QString& key) const
{
    const PropertyRow* found = row(key);
    return found ? found->items : nullptr;
}

QLabel* WorkspaceInspectorView::nestedLines(const QString& key) const
{
    const PropertyRow* found = row(key);
    return found ? found->nestedLines : nullptr;
}

QLabel* WorkspaceInspectorView::nestedHint(const QString& key) const
{
    const PropertyRow* found = row(key);
    return found ? found->nestedHint : nullptr;
}

// Null for a nested property, which has no such button; an overlong line or list does have one.
QPushButton* WorkspaceInspectorView::removeButton(const QString& key) const
{
    const PropertyRow* found = row(key);
    return found ? found->remove : nullptr;
}

// An unchanged list is dropped early and leaves the rows as they are. For a first call with no
// backlinks this is right too, since the constructor already shows the text for none.
void WorkspaceInspectorView::setBacklinks(const QList<BacklinkItem>& backlinks)
{
    if (backlinks == m_backlinks)
        return;
    m_backlinks = backlinks;
    m_backlinkList->setBacklinks(backlinks);
    m_noBacklinks->setVisible(backlinks.isEmpty());
    m_backlinkList->setVisible(!backlinks.isEmpty());
}

// Watches the value fields and item boxes for undo and redo. Qt first sends a ShortcutOverride;
// accepting it makes the key arrive as a normal KeyPress instead of setting off a shortcut. Other
// events and keys pass through.
bool WorkspaceInspectorView::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    const bool undo = key->matches(QKeySequence::Undo);
    const bool redo = !undo && key->matches(QKeySequence::Redo);
    if (!undo && !redo)
        return QWidget::eventFilter(watched, event);
    // The field takes the keys (no shortcut of the window does), and hands them on.
    key->accept();
    // Both events of one key press come through here, so acting on KeyPress alone keeps it to a
    // single undo or redo.
    if (event->type() == QEvent::KeyPress) {
        if (undo && onUndo)
            onUndo();
        else if (redo && onRedo)
            onRedo();
    }
    // Swallowed even when no callback is set, so the field's own undo doesn't run on these keys.
    return true;
}

// Fills with the template's background first, then lays a 4 % tint of the application's text
// colour over it; the other way round, an opaque background would cover the tint.
void WorkspaceInspectorView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), InspectorStyle::color(m_colors.background));
    painter.fillRect(rect(), InspectorStyle::withOpacity(QApplication::palette().color(QPalette::WindowText), 0.04));
}
