#pragma once

#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// Gathers the messages logged while it lives (from any thread), in place of printing
// them, so that a test can count the lines a piece of code writes. One at a time.
class LogCapture {
public:
    LogCapture()
    {
        s_current = this;
        m_previous = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture()
    {
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // The messages of the category at or above the type, in the order they came.
    QStringList messages(const char* category, QtMsgType atLeast = QtWarningMsg) const
    {
        const QMutexLocker lock(&m_mutex);
        QStringList found;
        for (const Entry& entry : m_entries) {
            if (entry.category == category && severity(entry.type) >= severity(atLeast))
                found << entry.message;
        }
        return found;
    }

private:
    struct Entry {
        QtMsgType type;
        QByteArray category;
        QString message;
    };

    static int severity(QtMsgType type)
    {
        switch (type) {
        case QtDebugMsg: return 0;
        case QtInfoMsg: return 1;
        case QtWarningMsg: return 2;
        case QtCriticalMsg: return 3;
        case QtFatalMsg: return 4;
        }
        return 0;
    }

    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        LogCapture* const capture = s_current;
        if (!capture)
            return;
        const QMutexLocker lock(&capture->m_mutex);
        capture->m_entries.append({type, QByteArray(context.category ? context.category : ""), message});
    }

    static inline LogCapture* s_current = nullptr;
    QtMessageHandler m_previous = nullptr;
    mutable QMutex m_mutex;
    QList<Entry> m_entries;
};
