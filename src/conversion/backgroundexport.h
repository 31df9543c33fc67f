#pragma once

#include <QByteArray>
#include <QFuture>
#include <QThreadPool>
#include <functional>
#include <optional>

// Exports that run off the main thread, so that converting a large document never holds
// the window up. They run one at a time, in the order they were asked for, on a thread
// of their own: results come back in that order, and two large exports never hold their
// memory at once. The caller takes the result on its own thread with
// QFuture::then(context, ...), which drops it when the context has gone.
//
// A PDF is painted with the QGuiApplication's fonts, so the application waits for the
// export under way (and drops those not yet started) before it is torn down.
namespace BackgroundExport {

using Result = std::optional<QByteArray>;

QFuture<Result> run(std::function<Result()> work);

// The one thread exports run on, for work with another result (QtConcurrent::run).
QThreadPool* pool();

} // namespace BackgroundExport
