#pragma once

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QPromise>
#include <QThread>

#include <exception>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

// Continuations that run on an object's thread once a future has finished.
//
// Qt 6.4's QFuture::then(context, ...) is not sound. When the context is destroyed
// while the task runs, the pool thread that finishes the task posts the continuation
// to the object being destroyed, and the process crashes. A continuation attached to
// a QtConcurrent future that waitForFinished() has already waited for leaves an event
// behind whose promise is empty (moved away), which crashes once it is handled. These helpers use a QFutureWatcher owned by the context instead, which
// never goes through Qt's continuation machinery: it is destroyed with the context,
// in the context's thread, and hears of the finished future through events.
//
// The context must live in the calling thread. If it is destroyed before the
// future finishes, nothing is called and the returned future is cancelled.
namespace Futures {

namespace detail {

template <typename T, typename Function>
decltype(auto) invoke(Function& function, const QFuture<T>& finished)
{
    if constexpr (std::is_invocable_v<Function&, QFuture<T>>)
        return std::invoke(function, finished);
    else if constexpr (std::is_void_v<T>)
        return std::invoke(function);
    else
        return std::invoke(function, finished.result());
}

template <typename T, typename Function>
using InvokeResult = std::decay_t<decltype(invoke<T>(std::declval<Function&>(), std::declval<const QFuture<T>&>()))>;

// Calls `onFinished(future)` on the context's thread once the future has finished.
template <typename T, typename Callback>
void watch(const QFuture<T>& future, QObject* context, Callback&& onFinished)
{
    Q_ASSERT(context);
    Q_ASSERT(context->thread() == QThread::currentThread());
    auto* const watcher = new QFutureWatcher<T>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher,
                     [watcher, onFinished = std::forward<Callback>(onFinished)]() mutable {
                         watcher->disconnect();
                         watcher->deleteLater();
                         onFinished(watcher->future());
                     });
    watcher->setFuture(future);
}

// Hands a cancelled future's state on: its exception if it has one, otherwise the
// cancellation. Returns whether the future was cancelled.
template <typename T, typename R>
bool forwardCancellation(const QFuture<T>& finished, QPromise<R>& promise)
{
    if (!finished.isCanceled())
        return false;
    try {
        QFuture<T>(finished).waitForFinished(); // rethrows a stored exception
    } catch (...) {
        promise.setException(std::current_exception());
        return true;
    }
    promise.future().cancel();
    return true;
}

} // namespace detail

// Like future.then(context, function): `function` takes the result (nothing for
// QFuture<void>) or the finished QFuture itself; it is not called when the future
// was cancelled or failed, which the returned future then reports in turn.
template <typename T, typename Function>
auto then(const QFuture<T>& future, QObject* context, Function&& function)
{
    using R = detail::InvokeResult<T, std::decay_t<Function>>;
    auto promise = std::make_shared<QPromise<R>>();
    promise->start();
    QFuture<R> result = promise->future();
    detail::watch(future, context,
                  [promise, function = std::forward<Function>(function)](const QFuture<T>& finished) mutable {
                      if (!detail::forwardCancellation(finished, *promise)) {
                          try {
                              if constexpr (std::is_void_v<R>)
                                  detail::invoke<T>(function, finished);
                              else
                                  promise->addResult(detail::invoke<T>(function, finished));
                          } catch (...) {
                              promise->setException(std::current_exception());
                          }
                      }
                      promise->finish();
                  });
    return result;
}

// Like future.onCanceled(context, handler), at the end of a chain: `handler` runs
// when the future was cancelled without an exception.
template <typename T, typename Handler>
void onCanceled(const QFuture<T>& future, QObject* context, Handler&& handler)
{
    detail::watch(future, context, [handler = std::forward<Handler>(handler)](const QFuture<T>& finished) mutable {
        if (!finished.isCanceled())
            return;
        try {
            QFuture<T>(finished).waitForFinished();
        } catch (...) {
            return;
        }
        std::invoke(handler);
    });
}

} // namespace Futures
