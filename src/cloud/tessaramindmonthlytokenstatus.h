#pragma once

#include <QColor>
#include <QString>

// The monthly AI-token allowance as the status bar and the account status show it.
struct TessaramindMonthlyTokenStatus {
    qint64 remaining = 0;
    qint64 used = 0;
    qint64 limit = 0; // always above 0
    QColor color; // red below 5 % left, orange below 25 %, green otherwise
    QString inlineLabel; // "Tokens <remaining> / <limit>"
    QString helpText; // "<used> used, <remaining> remaining of <limit> monthly AI tokens. Reset: <date>."
};
