#include "isolatedtext.h"

#include <QGuiApplication>
#include <QStringList>

namespace IsolatedText {

namespace {

QChar opening(Qt::LayoutDirection direction)
{
    if (direction == Qt::LayoutDirectionAuto)
        direction = QGuiApplication::layoutDirection();
    return direction == Qt::RightToLeft ? rightToLeftIsolate : leftToRightIsolate;
}

} // namespace

QString name(const QString& name, Qt::LayoutDirection direction)
{
    if (name.isEmpty())
        return name;
    return opening(direction) + name + popDirectionalIsolate;
}

QString path(const QString& path, Qt::LayoutDirection direction)
{
    if (path.isEmpty())
        return path;
    const QChar open = opening(direction);
    QString shown;
    shown.reserve(path.size() + 2 * (path.count(u'/') + 2));
    shown += open;
    qsizetype start = 0;
    while (true) {
        const qsizetype slash = path.indexOf(u'/', start);
        const QStringView part = QStringView(path).sliced(start, (slash < 0 ? path.size() : slash) - start);
        if (!part.isEmpty()) {
            shown += open;
            shown += part;
            shown += popDirectionalIsolate;
        }
        if (slash < 0)
            break;
        shown += u'/';
        start = slash + 1;
    }
    shown += popDirectionalIsolate;
    return shown;
}

} // namespace IsolatedText
