#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFuture>
#include <QLabel>
#include <QTest>
#include <QThread>

// Waits for a future of the main thread's work, letting events run meanwhile.
template <typename T>
T awaitResult(QFuture<T> future, int milliseconds = 30000)
{
    QDeadlineTimer deadline(milliseconds);
    while (!future.isFinished() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    if (!future.isFinished())
        qFatal("The future did not finish in time");
    return future.result();
}

inline QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Labels in part that hold a "<" draw as the same text set as plain text would.
inline void verifyShownAsWritten(const QWidget* part, int atLeast)
{
    int seen = 0;
    for (const QLabel* label : part->findChildren<QLabel*>()) {
        if (!label->isVisibleTo(part->window()) || !label->text().contains(u'<'))
            continue;
        QLabel written(label->text());
        written.setTextFormat(Qt::PlainText);
        written.setFont(label->font());
        written.setWordWrap(label->wordWrap());
        written.setStyleSheet(label->styleSheet());
        QVERIFY2(label->sizeHint() == written.sizeHint(), qPrintable(label->text()));
        ++seen;
    }
    QVERIFY2(seen >= atLeast, qPrintable(QString::number(seen)));
}
