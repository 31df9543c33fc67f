#pragma once

#include <QString>
#include <QStringList>
#include <optional>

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

    // How a value on its key's line is quoted in the text.
    enum class Quoting {
        plain,
        single,
        doubled,
    };

    // key: as parsed, trimmed and lower-cased; value: for a value on its key's line the
    // text after the first colon as a person reads it (quotes and escapes resolved, a
    // trailing comment left out, see FrontmatterScalar). items: for a list its items as written (trimmed, quotes kept);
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
    // The quoting of a value on its key's line as read from the text; a property made
    // for writing may name the quoting to write, else the line keeps its own.
    const std::optional<Quoting>& quoting() const { return m_quoting; }
    void setQuoting(const std::optional<Quoting>& quoting) { m_quoting = quoting; }

    // Key, value, type, form, items and quoting.
    bool operator==(const DocumentProperty& other) const;

private:
    QString m_key;
    QString m_value;
    DocumentPropertyType m_type;
    Form m_form = Form::line;
    QStringList m_items;
    std::optional<Quoting> m_quoting;
};
