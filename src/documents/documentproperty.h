#pragma once

#include <QString>

#include "documentpropertytype.h"

// One frontmatter property as the inspector shows and edits it. The key is fixed; the
// value and the type may change.
class DocumentProperty {
public:
    // key: as parsed, trimmed and lower-cased; value: the raw text after the first
    // colon, trimmed.
    DocumentProperty(const QString& key, const QString& value, DocumentPropertyType type);

    const QString& key() const { return m_key; }
    // Identity: the key.
    const QString& id() const { return m_key; }

    const QString& value() const { return m_value; }
    void setValue(const QString& value) { m_value = value; }
    DocumentPropertyType type() const { return m_type; }
    void setType(DocumentPropertyType type) { m_type = type; }

    // Key, value and type.
    bool operator==(const DocumentProperty& other) const;

private:
    QString m_key;
    QString m_value;
    DocumentPropertyType m_type;
};
