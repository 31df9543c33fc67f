#pragma once

#include <QList>
#include <QWidget>
#include <functional>

#include "documents/backlinkitem.h"
#include "documents/documentproperty.h"
#include "elidinglineedit.h"
#include "settings/templatecolors.h"

class BacklinkList;
class ClickableRow;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

// The vault part of the inspector: the typed frontmatter properties of the document,
// each with an editable value and a remove button, a form that adds a property, and the
// backlinks of the note, each opening its linking note on a click. The view changes
// nothing itself: every change goes out through a callback.
//
// A value on its key's line is edited in a one-line field. A list is edited as its
// items, one per line of a small text box, and goes out as a property of the list form
// with the non-empty lines, trimmed, as its items. A nested value is shown as its lines
// with a hint to edit it in the text; it has neither a field nor a remove button. Long
// keys and values stay inside the view's width: keys are elided, a value's field shows it
// cut with an ellipsis until the user goes into it, lines are wrapped.
class WorkspaceInspectorView : public QWidget {
    Q_OBJECT
public:
    explicit WorkspaceInspectorView(const TemplateColors& colors, QWidget* parent = nullptr);

    // Rows are rebuilt only when the keys, the forms of their values or, for values on
    // their line, the types change; otherwise each field takes its new text, and a nested
    // value shows its new lines. A field the user is editing keeps what is typed while the
    // value is the one its own last edit gave (read back trimmed, as the owner parses
    // it); a value changed otherwise (an undo, an edit in the text) replaces it.
    void setProperties(const QList<DocumentProperty>& properties);
    void setBacklinks(const QList<BacklinkItem>& backlinks);
    const QList<DocumentProperty>& properties() const { return m_properties; }
    const QList<BacklinkItem>& backlinks() const { return m_backlinks; }

    std::function<void(const BacklinkItem&)> onOpenBacklink;
    std::function<void(const DocumentProperty&)> onUpdateProperty;
    std::function<void(const QString&)> onRemoveProperty;
    // Undo and Redo (Ctrl+Z, Ctrl+Shift+Z: the platform's keys) pressed in a property's field or item
    // box: every edit of those is a step of the document's one history, so the keys
    // act there instead of on the field's own typing.
    std::function<void()> onUndo;
    std::function<void()> onRedo;
    // Called from the row that counts the properties without a row of their own: the
    // host shows them in the text.
    std::function<void()> onShowPropertiesInText;

    // Whether a trimmed key may be added: not empty, no colon, no line break, no "---"
    // (any of these would break the frontmatter block or its lines), and not begun by a
    // "- " list dash.
    static bool isAcceptableKey(QStringView key);

    // The parts a user works with.
    QLineEdit* draftKeyField() const { return m_draftKey; }
    QLineEdit* draftValueField() const { return m_draftValue; }
    QPushButton* addButton() const { return m_add; }
    QLabel* keyErrorLine() const { return m_keyError; }
    // The field of a value on its line, the item box of a list, and the lines and the
    // hint of a nested value; null for a property of another form.
    ElidingLineEdit* valueField(const QString& key) const;
    QPlainTextEdit* itemsField(const QString& key) const;
    QLabel* nestedLines(const QString& key) const;
    QLabel* nestedHint(const QString& key) const;
    QPushButton* removeButton(const QString& key) const;

    // The items of an item box's text: its lines trimmed, empty ones left out.
    static QStringList itemsOfText(const QString& text);
    // The value the owner reads back after writing a value on its key's line: written
    // into a front matter and parsed again, as the document does.
    static QString valueReadBack(const DocumentProperty& property);
    // An item box is as high as its lines (an item wrapped onto several counts each), one
    // to maxItemLines of them; more scroll.
    static constexpr int maxItemLines = 6;
    // A value (or a list item) longer than this is shown cut, and edited in the text
    // only: a field would lay all of it out at every change (seconds for megabytes), and
    // QLineEdit keeps no more than 32,767 characters, so editing there would cut it.
    static constexpr qsizetype longestFieldValue = 10'000;
    // Whether the property's row shows its value as lines to edit in the text (a nested
    // value, or one too long for a field) instead of a field.
    static bool editedInTextOnly(const DocumentProperty& property);
    // The backlinks' cards; hidden while there are none.
    BacklinkList* backlinkList() const { return m_backlinkList; }
    // Only the first InspectorRowLimit::maxRows properties get a row; this last row
    // counts the others (null when every property has a row).
    ClickableRow* morePropertiesRow() const { return m_moreProperties; }
    qsizetype propertyRowCount() const { return m_rows.size(); }
    QLabel* noBacklinksLine() const { return m_noBacklinks; }

    // The add button's action: the trimmed key with the value as typed, type text.
    void addDraftProperty();
    // Empties the add form (key, value and the key's error line): each document starts
    // with an empty one.
    void clearDraft();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The widgets of one property's row; those its form has no use for are null.
    struct PropertyRow {
        ElidingLineEdit* value = nullptr;
        QPlainTextEdit* items = nullptr;
        QLabel* nestedLines = nullptr;
        QLabel* nestedHint = nullptr;
        QPushButton* remove = nullptr;
        // The value (or items) the document holds as far as this row knows: the one
        // shown last, or the one its own last edit gives.
        QString expectedValue;
        QStringList expectedItems;
        // The quoting of the value as the row last found it in the text (not as its own
        // edits left it): a value that needed quotes for a moment while it was typed
        // (a blank at its end) is not quoted for good.
        DocumentProperty::Quoting quoting = DocumentProperty::Quoting::plain;
    };

    void rebuildPropertyRows();
    QPlainTextEdit* makeItemsField(const DocumentProperty& property, QWidget* parent);
    // Shows the items, in a box the user is editing only when they are not what the
    // box's own last edit gave.
    void showItems(PropertyRow& row, const QStringList& items);
    // The text of a row shown as lines (see editedInTextOnly).
    static QString textOnlyLines(const DocumentProperty& property);
    const PropertyRow* row(const QString& key) const;

    TemplateColors m_colors;
    QList<DocumentProperty> m_properties;
    QList<BacklinkItem> m_backlinks;
    QWidget* m_propertyRows = nullptr;
    QVBoxLayout* m_propertyLayout = nullptr;
    ClickableRow* m_moreProperties = nullptr;
    QList<PropertyRow> m_rows;
    // Set while the view itself puts text into an item box.
    bool m_showingItems = false;
    QLineEdit* m_draftKey = nullptr;
    QLineEdit* m_draftValue = nullptr;
    QPushButton* m_add = nullptr;
    QLabel* m_keyError = nullptr;
    BacklinkList* m_backlinkList = nullptr;
    QLabel* m_noBacklinks = nullptr;
};
