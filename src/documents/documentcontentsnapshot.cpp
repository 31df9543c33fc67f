#include "documentcontentsnapshot.h"

#include <algorithm>

QString DocumentContentSnapshot::text() const
{
    QString result = base;
    DeferredTextEdits pending = edits;
    pending.applyTo(result);
    return result;
}

qsizetype DocumentContentSnapshot::length() const
{
    qsizetype length = 0;
    forEachStretch([&length](QStringView stretch) {
        length += stretch.size();
        return true;
    });
    return length;
}

QString DocumentContentSnapshot::head(qsizetype length) const
{
    return edits.head(base, length);
}

bool DocumentContentSnapshot::forEachStretch(const std::function<bool(QStringView)>& visit) const
{
    return edits.forEachStretch(base, visit);
}

bool DocumentContentSnapshot::forEachUtf8Stretch(const std::function<bool(QByteArrayView)>& take) const
{
    // The two halves of a surrogate pair are encoded together: a high surrogate that ends
    // a stretch waits for the unit after it, which may begin another part of the text.
    // Cut anywhere else, the text encodes to the same bytes piece by piece as whole.
    QChar held;
    bool holding = false;
    const auto encode = [&take](QStringView units) { return units.isEmpty() || take(units.toUtf8()); };
    const bool taken = forEachStretch([&](QStringView part) {
        for (qsizetype from = 0; from < part.size();) {
            QStringView units = part.sliced(from, std::min(utf8StretchUnits, part.size() - from));
            from += units.size();
            if (holding) {
                holding = false;
                const QChar pair[] = {held, units.front()};
                const bool paired = units.front().isLowSurrogate();
                if (!encode(QStringView(pair, paired ? 2 : 1)))
                    return false;
                if (paired)
                    units = units.sliced(1);
            }
            if (!units.isEmpty() && units.back().isHighSurrogate()) {
                held = units.back();
                holding = true;
                units.chop(1);
            }
            if (!encode(units))
                return false;
        }
        return true;
    });
    return taken && (!holding || encode(QStringView(&held, 1)));
}
