#pragma once

#include <QList>
#include <QWidget>
#include <functional>

#include "documents/backlinkitem.h"
#include "documents/documentproperty.h"
#include "settings/templatecolors.h"

class ClickableRow;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

// The vault part of the inspector: the typed frontmatter properties of the document,
// each with an editable value and a remove button, a form that adds a property, and the
// backlinks of the note, each opening its linking note on a click. The view changes
// nothing itself: every change goes out through a callback.
class WorkspaceInspectorView : public QWidget {
    Q_OBJECT
public:
    explicit WorkspaceInspectorView(const TemplateColors& colors, QWidget* parent = nullptr);

    // Rows are rebuilt only when the keys or types change; otherwise each value field
    // takes its new text unless the user is editing it.
    void setProperties(const QList<DocumentProperty>& properties);
    void setBacklinks(const QList<BacklinkItem>& backlinks);
    const QList<DocumentProperty>& properties() const { return m_properties; }
    const QList<BacklinkItem>& backlinks() const { return m_backlinks; }

    std::function<void(const BacklinkItem&)> onOpenBacklink;
    std::function<void(const DocumentProperty&)> onUpdateProperty;
    std::function<void(const QString&)> onRemoveProperty;

    // Whether a trimmed key may be added: not empty, no colon, no line break, no "---"
    // (any of these would break the frontmatter block or its lines), and not begun by a
    // "- " list dash.
    static bool isAcceptableKey(QStringView key);

    // The parts a user works with.
    QLineEdit* draftKeyField() const { return m_draftKey; }
    QLineEdit* draftValueField() const { return m_draftValue; }
    QPushButton* addButton() const { return m_add; }
    QLabel* keyErrorLine() const { return m_keyError; }
    QLineEdit* valueField(const QString& key) const;
    QPushButton* removeButton(const QString& key) const;
    QList<ClickableRow*> backlinkRows() const { return m_backlinkRows; }
    QLabel* noBacklinksLine() const { return m_noBacklinks; }

    // The add button's action: the trimmed key with the value as typed, type text.
    void addDraftProperty();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuildPropertyRows();
    void rebuildBacklinkRows();

    TemplateColors m_colors;
    QList<DocumentProperty> m_properties;
    QList<BacklinkItem> m_backlinks;
    QWidget* m_propertyRows = nullptr;
    QVBoxLayout* m_propertyLayout = nullptr;
    QList<QLineEdit*> m_valueFields;
    QList<QPushButton*> m_removeButtons;
    QLineEdit* m_draftKey = nullptr;
    QLineEdit* m_draftValue = nullptr;
    QPushButton* m_add = nullptr;
    QLabel* m_keyError = nullptr;
    QWidget* m_backlinkList = nullptr;
    QVBoxLayout* m_backlinkLayout = nullptr;
    QList<ClickableRow*> m_backlinkRows;
    QLabel* m_noBacklinks = nullptr;
};
