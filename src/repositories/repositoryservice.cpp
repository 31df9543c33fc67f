/*
 * Holds the two folder counters, announces real changes only, and maps the counts to an indicator
 * colour.
 */
#include "repositoryservice.h"

RepositoryService& RepositoryService::shared()
{
    // Created on first use and never deleted.
    static RepositoryService* service = new RepositoryService;
    return *service;
}

RepositoryService::RepositoryService(QObject* parent)
    : QObject(parent)
{
}

void RepositoryService::setLoadedFolderCount(qint64 count)
{
    if (m_loaded == count)
        return;
    m_loaded = count;
    emit countsChanged();
}

void RepositoryService::setTotalFolderCount(qint64 count)
{
    if (m_total == count)
        return;
    m_total = count;
    emit countsChanged();
}

QColor RepositoryService::statusColor(qint64 loaded, qint64 total)
{
    // The system's standard grey, green, red and orange.
    if (total == 0)
        return QColor(142, 142, 147);
    if (loaded == total)
        return QColor(52, 199, 89);
    if (loaded < 1)
        return QColor(255, 59, 48);
    return QColor(255, 149, 0);
}
