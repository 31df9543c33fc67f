/*
 * Turns a tree of JSON values into compact text. insert() and append() grow a value in call order;
 * toJson() hands an empty buffer to write(), which walks the tree depth first and appends to that
 * one buffer, with appendString() quoting keys and string values alike. A number that JSON cannot
 * express makes write() return false, and each enclosing array or object passes this up until
 * toJson() drops the partial text.
 */
#include "orderedjson.h"

#include "uuidtext.h"

#include <QLocale>
#include <cmath>

OrderedJson OrderedJson::uuid(const QUuid& id)
{
    return OrderedJson(UuidText::format(id));
}

OrderedJson OrderedJson::stringArray(const QList<QString>& list)
{
    OrderedJson a = array();
    for (const QString& s : list)
        a.append(s);
    return a;
}

OrderedJson& OrderedJson::insert(const QString& key, OrderedJson value)
{
    // Checked in debug builds only. A pair added to another kind would be stored but not written,
    // since write() goes by m_kind.
    Q_ASSERT(m_kind == Kind::Object);
    m_members.append({key, std::move(value)});
    return *this;
}

OrderedJson& OrderedJson::append(OrderedJson value)
{
    Q_ASSERT(m_kind == Kind::Array);
    m_elements.append(std::move(value));
    return *this;
}

QList<QString> OrderedJson::keys() const
{
    QList<QString> k;
    for (const auto& m : m_members)
        k.append(m.first);
    return k;
}

std::optional<QByteArray> OrderedJson::toJson() const
{
    QByteArray out;
    if (!write(out))
        return std::nullopt;
    return out;
}

namespace JsonText {
void appendString(QByteArray& out, const QString& s)
{
    out.append('"');
    const QByteArray utf8 = s.toUtf8();
    for (const char ch : utf8) {
        // Bytes of multi-byte UTF-8 characters are 0x80 or more. As a signed char they would be
        // negative and pass the test for control characters below; unsigned, they are copied
        // unchanged.
        const unsigned char c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"': out.append("\\\""); break;
        case '\\': out.append("\\\\"); break;
        case '\b': out.append("\\b"); break;
        case '\f': out.append("\\f"); break;
        case '\n': out.append("\\n"); break;
        case '\r': out.append("\\r"); break;
        case '\t': out.append("\\t"); break;
        default:
            if (c < 0x20) {
                static const char hex[] = "0123456789abcdef";
                out.append("\\u00");
                out.append(hex[c >> 4]);
                out.append(hex[c & 0xf]);
            } else {
                out.append(ch);
            }
        }
    }
    out.append('"');
}
} // namespace JsonText

bool OrderedJson::write(QByteArray& out) const
{
    switch (m_kind) {
    case Kind::Null: out.append("null"); return true;
    case Kind::Bool: out.append(m_bool ? "true" : "false"); return true;
    case Kind::Integer: out.append(QByteArray::number(m_integer)); return true;
    case Kind::Number:
        // JSON has no notation for infinity or NaN.
        if (!std::isfinite(m_number))
            return false;
        // The fewest digits that read back as the same double, so 0.1 stays 0.1.
        out.append(QByteArray::number(m_number, 'g', QLocale::FloatingPointShortest));
        return true;
    case Kind::String: JsonText::appendString(out, m_string); return true;
    case Kind::Array: {
        out.append('[');
        bool first = true;
        for (const OrderedJson& e : m_elements) {
            if (!first)
                out.append(',');
            first = false;
            if (!e.write(out))
                return false;
        }
        out.append(']');
        return true;
    }
    case Kind::Object: {
        out.append('{');
        bool first = true;
        for (const auto& [key, value] : m_members) {
            if (!first)
                out.append(',');
            first = false;
            JsonText::appendString(out, key);
            out.append(':');
            if (!value.write(out))
                return false;
        }
        out.append('}');
        return true;
    }
    }
    return false;
}
