#include "documentproperty.h"

#include "foundation/recordequality.h"

DocumentProperty::DocumentProperty(const QString& key, const QString& value, DocumentPropertyType type)
    : m_key(key)
    , m_value(value)
    , m_type(type)
{
}

bool DocumentProperty::operator==(const DocumentProperty& other) const
{
    using RecordEquality::sameText;
    return sameText(m_key, other.m_key) && sameText(m_value, other.m_value) && m_type == other.m_type;
}
