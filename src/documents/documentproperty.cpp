/*
 * Builds a property and compares two of them, the texts by sameText().
 */
#include "documentproperty.h"

#include "foundation/recordequality.h"

// Quoting is no parameter: it stays absent until setQuoting(), and that alone makes two properties
// differ.
DocumentProperty::DocumentProperty(const QString& key, const QString& value, DocumentPropertyType type, Form form,
                                   const QStringList& items)
    : m_key(key)
    , m_value(value)
    , m_type(type)
    , m_form(form)
    , m_items(items)
{
}

bool DocumentProperty::operator==(const DocumentProperty& other) const
{
    using RecordEquality::sameText;
    if (!sameText(m_key, other.m_key) || !sameText(m_value, other.m_value) || m_type != other.m_type
        || m_form != other.m_form || m_quoting != other.m_quoting || m_items.size() != other.m_items.size())
        return false;
    // The sizes are known to be equal here, so i is valid in both lists.
    for (qsizetype i = 0; i < m_items.size(); ++i)
        if (!sameText(m_items[i], other.m_items[i]))
            return false;
    return true;
}
