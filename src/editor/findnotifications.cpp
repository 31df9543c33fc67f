/*
 * Writes FindRequest values into the user info maps of the CommandBus notifications and reads them
 * back. The post functions fill a map and hand it to the bus; the reading functions take the map
 * that arrives and check the stored type of each text and flag before using it. A step travels
 * from postStep to stepRequest, and its answer comes back from postMatchCount to matchCount.
 * Nothing is kept between calls, so the functions can be used in any order. Writers and readers
 * share the key constants, and the two direction functions have to stay each other's reverse.
 */
#include "findnotifications.h"

#include <QMetaType>

#include "editorlog.h"
#include "foundation/commandbus.h"

namespace {

const QString columnKey = QStringLiteral("column");
const QString queryKey = QStringLiteral("query");
const QString replacementKey = QStringLiteral("replacement");
const QString caseSensitiveKey = QStringLiteral("caseSensitive");
const QString wholeWordKey = QStringLiteral("wholeWord");
const QString regexKey = QStringLiteral("regex");
const QString directionKey = QStringLiteral("direction");
const QString countKey = QStringLiteral("count");
const QString showReplaceKey = QStringLiteral("showReplace");

// Only logs; the caller then returns its own fallback, which is nullopt in textValue and
// showReplace and false in flagValue.
void warnMistyped(const QString& notification, const QString& key, const QVariant& value, const char* expected)
{
    // The literals carry all quotes and spaces, so a number under "query" is logged as:
    // findReplaceQuery: "query" is int, not a text; taken as missing.
    qCWarning(lcEditor).noquote().nospace() << notification << ": \"" << key << "\" is " << value.typeName() << ", not "
                                            << expected << "; taken as missing";
}

// A user-info value that is a text; anything else counts as absent.
std::optional<QString> textValue(const QVariantMap& userInfo, const QString& key, const QString& notification)
{
    const auto found = userInfo.constFind(key);
    if (found == userInfo.constEnd())
        return std::nullopt;
    // The stored type has to be QString itself. QVariant would gladly convert, and a number 5
    // would turn into a search for the text "5".
    if (found->typeId() != QMetaType::QString) {
        warnMistyped(notification, key, *found, "a text");
        return std::nullopt;
    }
    return found->toString();
}

// A user-info flag; missing or of another kind counts as false.
bool flagValue(const QVariantMap& userInfo, const QString& key, const QString& notification)
{
    const auto found = userInfo.constFind(key);
    if (found == userInfo.constEnd())
        return false;
    // Exact here too, since toBool would read the number 1 or the text "yes" as true.
    if (found->typeId() != QMetaType::Bool) {
        warnMistyped(notification, key, *found, "a flag");
        return false;
    }
    return found->toBool();
}

// The query and options of a step or count.
FindRequest searchOf(const QString& query, const QVariantMap& userInfo, const QString& notification)
{
    // Replacement and direction keep their defaults here; stepRequest sets them afterwards,
    // countRequest leaves them.
    FindRequest request;
    request.query = query;
    request.caseSensitive = flagValue(userInfo, caseSensitiveKey, notification);
    request.wholeWord = flagValue(userInfo, wholeWordKey, notification);
    request.regex = flagValue(userInfo, regexKey, notification);
    return request;
}

// The part that steps and counts have in common, and the reverse of searchOf. The getters accept
// nothing but QString and bool, so a field stored as another type would be dropped on arrival.
QVariantMap searchInfo(const QString& column, const FindRequest& request)
{
    return {
        {columnKey, column},
        {queryKey, request.query},
        {caseSensitiveKey, request.caseSensitive},
        {wholeWordKey, request.wholeWord},
        {regexKey, request.regex},
    };
}

} // namespace

// The case for next leaves the switch and shares the last return with any value outside the
// enumeration. Without a default label the compiler can warn when a new enumerator has no name
// yet.
QString FindNotifications::directionName(FindRequest::Direction direction)
{
    switch (direction) {
    case FindRequest::Direction::next: break;
    case FindRequest::Direction::previous: return QStringLiteral("prev");
    case FindRequest::Direction::replace: return QStringLiteral("replace");
    case FindRequest::Direction::replaceAll: return QStringLiteral("replaceAll");
    }
    return QStringLiteral("next");
}

// The comparison is case-sensitive, so "Prev" falls through to next like any unknown name. A
// misspelt name therefore never comes back as a replace.
FindRequest::Direction FindNotifications::direction(const QString& name)
{
    if (name == QLatin1String("prev"))
        return FindRequest::Direction::previous;
    if (name == QLatin1String("replace"))
        return FindRequest::Direction::replace;
    if (name == QLatin1String("replaceAll"))
        return FindRequest::Direction::replaceAll;
    return FindRequest::Direction::next;
}

void FindNotifications::postStep(const QString& column, const FindRequest& request, QObject* editor)
{
    QVariantMap userInfo = searchInfo(column, request);
    userInfo.insert(replacementKey, request.replacement);
    userInfo.insert(directionKey, directionName(request.direction));
    CommandBus::shared().post(findReplaceQuery, editor, userInfo);
}

// The map has no "direction", so stepRequest would return none for it.
void FindNotifications::postCountRequest(const QString& column, const FindRequest& request, QObject* editor)
{
    CommandBus::shared().post(requestFindMatchCount, editor, searchInfo(column, request));
}

void FindNotifications::postClearHighlights(const QString& column, QObject* editor)
{
    CommandBus::shared().post(clearFindHighlights, editor, QVariantMap{{columnKey, column}});
}

// Compares the pointers without following them. For own editor A, object A gives true and object B
// false; a null on either side gives true.
bool FindNotifications::addresses(const QObject* object, const QObject* own)
{
    return !object || !own || object == own;
}

// The column is tested first, so an answer for another pane is passed over quietly and only one
// meant for this column can log a bad count. A missing column is nullopt, which equals no text,
// and is refused as well.
std::optional<qint64> FindNotifications::matchCount(const QVariantMap& userInfo, const QString& column)
{
    if (FindNotifications::column(userInfo, findMatchCount) != column)
        return std::nullopt;
    const std::optional<qint64> count = UserInfo::integer(userInfo, countKey);
    if (!count)
        qCWarning(lcEditor).noquote().nospace()
            << findMatchCount << " for column \"" << column << "\" ignored: \"count\" is no integer";
    return count;
}

// The notification name has no influence on the result; it only appears in the log line for a
// mistyped column.
std::optional<QString> FindNotifications::column(const QVariantMap& userInfo, const QString& notification)
{
    return textValue(userInfo, columnKey, notification);
}

std::optional<FindRequest> FindNotifications::stepRequest(const QVariantMap& userInfo)
{
    const std::optional<QString> query = textValue(userInfo, queryKey, findReplaceQuery);
    const std::optional<QString> direction = textValue(userInfo, directionKey, findReplaceQuery);
    // Both texts have been read by now, so two mistyped values are both logged. A missing
    // direction gives no step, while an unknown one such as "down" gives a step to the next match.
    if (!query || query->isEmpty() || !direction)
        return std::nullopt;
    FindRequest request = searchOf(*query, userInfo, findReplaceQuery);
    request.replacement = textValue(userInfo, replacementKey, findReplaceQuery).value_or(QString());
    // The class name is needed because the local variable `direction` hides the function.
    request.direction = FindNotifications::direction(*direction);
    return request;
}

std::optional<FindRequest> FindNotifications::countRequest(const QVariantMap& userInfo)
{
    const std::optional<QString> query = textValue(userInfo, queryKey, requestFindMatchCount);
    if (!query)
        return std::nullopt;
    return searchOf(*query, userInfo, requestFindMatchCount);
}

void FindNotifications::postMatchCount(const QString& column, qint64 count, QObject* editor)
{
    CommandBus::shared().post(findMatchCount, editor,
                              QVariantMap{{columnKey, column}, {countKey, QVariant::fromValue<qint64>(count)}});
}

void FindNotifications::postOpenFindBar(QObject* target, std::optional<bool> showReplace)
{
    // An unset showReplace leaves the key out of the map. Writing false instead would ask for the
    // row to be hidden.
    QVariantMap userInfo;
    if (showReplace)
        userInfo.insert(showReplaceKey, *showReplace);
    CommandBus::shared().post(openFindBar, target, userInfo);
}

// flagValue would not do here: it turns a missing flag into false, and the caller has to tell
// "hide the row" from "leave it as it is".
std::optional<bool> FindNotifications::showReplace(const QVariantMap& userInfo)
{
    const auto found = userInfo.constFind(showReplaceKey);
    if (found == userInfo.constEnd())
        return std::nullopt;
    if (found->typeId() != QMetaType::Bool) {
        warnMistyped(openFindBar, showReplaceKey, *found, "a flag");
        return std::nullopt;
    }
    return found->toBool();
}
