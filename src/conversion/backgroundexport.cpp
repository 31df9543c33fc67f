#include "backgroundexport.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

namespace BackgroundExport {

namespace {

Q_GLOBAL_STATIC(QThreadPool, exportPool)

// Run as the application is destroyed, before its fonts and screens go.
void finishExports()
{
    exportPool()->clear();
    exportPool()->waitForDone();
}

} // namespace

QThreadPool* pool()
{
    static const bool prepared = [] {
        exportPool()->setMaxThreadCount(1);
        qAddPostRoutine(finishExports);
        return true;
    }();
    Q_UNUSED(prepared);
    return exportPool();
}

QFuture<Result> run(std::function<Result()> work)
{
    return QtConcurrent::run(pool(), std::move(work));
}

} // namespace BackgroundExport
