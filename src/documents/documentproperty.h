#pragma once

#include <QString>
#include <QStringList>

#include "documentpropertytype.h"

// One frontmatter property as the inspector shows and edits it. The key is fixed; the
// value and the type may change.
class DocumentProperty {
public:
    // How the value stands in the block.
    enum class Form {
        // On the key's own line.
        line,
        // A list of plain items: "- item" lines under the key, or "[a, b]" on its line.
        // Edited item by item and written back as a list of the same kind.
        list,
        // Spread over lines under the key in any other way (a nested map, a block
        // scalar, a list of maps): shown, never written by a property edit.
        nested,
    };

    // key: as parsed, trimmed and lower-cased; value: the raw text after the first
    // colon, trimmed. items: for a list its items as written (trimmed, quotes kept);
    // for a nested value the lines under the key, less their common indentation.
    DocumentProperty(const QString& key, const QString& value, DocumentPropertyType type, Form form = Form::line,
                     const QStringList& items = {});

    const QString& key() const { return m_key; }
    // Identity: the key.
    const QString& id() const { return m_key; }

    const QString& value() const { return m_value; }
    void setValue(const QString& value) { m_value = value; }
    DocumentPropertyType type() const { return m_type; }
    void setType(DocumentPropertyType type) { m_type = type; }
    Form form() const { return m_form; }
    const QStringList& items() const { return m_items; }
    void setItems(const QStringList& items) { m_items = items; }

    // Key, value, type, form and items.
    bool operator==(const DocumentProperty& other) const;

private:
    QString m_key;
    QString m_value;
    DocumentPropertyType m_type;
    Form m_form = Form::line;
    QStringList m_items;
};
