#pragma once

#include <QColor>
#include <QObject>

// The two counters of the repository folders loaded from the web platform, which the
// repository browser sets after each load of the cloud workspaces, and the colour the
// status bar's repository indicator shows for them. Main thread only.
class RepositoryService : public QObject {
    Q_OBJECT
public:
    static RepositoryService& shared();
    explicit RepositoryService(QObject* parent = nullptr);

    qint64 loadedFolderCount() const { return m_loaded; }
    qint64 totalFolderCount() const { return m_total; }
    void setLoadedFolderCount(qint64 count);
    void setTotalFolderCount(qint64 count);

    // Grey when no folder is known, green when all are loaded, red when none is, else orange.
    QColor statusColor() const { return statusColor(m_loaded, m_total); }
    static QColor statusColor(qint64 loaded, qint64 total);

signals:
    void countsChanged();

private:
    qint64 m_loaded = 0;
    qint64 m_total = 0;
};
