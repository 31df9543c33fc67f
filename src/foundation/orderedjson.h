#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>
#include <utility>

#include "timestamp.h"

class QUuid;

// A JSON value whose objects keep their keys in the order they were added. Records
// write themselves through it so that stored files have the documented key order
// (QJsonObject sorts its keys). Written compactly, strings as UTF-8, "/" unescaped.
class OrderedJson {
public:
    enum class Kind { Null, Bool, Integer, Number, String, Array, Object };

    OrderedJson() = default; // null
    OrderedJson(std::nullptr_t) { }
    OrderedJson(bool b)
        : m_kind(Kind::Bool)
        , m_bool(b)
    {
    }
    OrderedJson(int i)
        : m_kind(Kind::Integer)
        , m_integer(i)
    {
    }
    OrderedJson(qint64 i)
        : m_kind(Kind::Integer)
        , m_integer(i)
    {
    }
    OrderedJson(double d)
        : m_kind(Kind::Number)
        , m_number(d)
    {
    }
    OrderedJson(const QString& s)
        : m_kind(Kind::String)
        , m_string(s)
    {
    }
    OrderedJson(const char16_t* s)
        : OrderedJson(QString::fromUtf16(s))
    {
    }
    OrderedJson(const char*) = delete; // say which encoding: use u"" or QString

    static OrderedJson object()
    {
        OrderedJson j;
        j.m_kind = Kind::Object;
        return j;
    }
    static OrderedJson array()
    {
        OrderedJson j;
        j.m_kind = Kind::Array;
        return j;
    }
    static OrderedJson date(Timestamp t) { return OrderedJson(t.secondsSinceReference()); }
    static OrderedJson uuid(const QUuid& id);
    static OrderedJson stringArray(const QList<QString>& list);

    // Objects: appends a key (keys are not checked for duplicates). Returns *this.
    OrderedJson& insert(const QString& key, OrderedJson value);
    // Objects: appends the key only when the value is present.
    template <class T>
    OrderedJson& insertIfPresent(const QString& key, const std::optional<T>& value)
    {
        if (value)
            insert(key, OrderedJson(*value));
        return *this;
    }
    // Arrays: appends an element. Returns *this.
    OrderedJson& append(OrderedJson value);

    Kind kind() const { return m_kind; }
    qsizetype size() const { return m_kind == Kind::Object ? m_members.size() : m_elements.size(); }
    QList<QString> keys() const;

    // Compact UTF-8 JSON; nothing when the value holds a non-finite number.
    std::optional<QByteArray> toJson() const;

private:
    bool write(QByteArray& out) const;

    Kind m_kind = Kind::Null;
    bool m_bool = false;
    qint64 m_integer = 0;
    double m_number = 0;
    QString m_string;
    QList<OrderedJson> m_elements;
    QList<std::pair<QString, OrderedJson>> m_members;
};

namespace JsonText {
// Appends s as a JSON string literal (quotes included) in UTF-8.
void appendString(QByteArray& out, const QString& s);
} // namespace JsonText
