#pragma once

#include <QFuture>
#include <QPromise>
#include <memory>

// Futures of the platform client's operations: each is fulfilled exactly once, on the
// main thread.
namespace PlatformFutures {

template <class T>
std::shared_ptr<QPromise<T>> started()
{
    auto promise = std::make_shared<QPromise<T>>();
    promise->start();
    return promise;
}

template <class T>
void fulfil(const std::shared_ptr<QPromise<T>>& promise, const T& value)
{
    promise->addResult(value);
    promise->finish();
}

template <class T>
QFuture<T> finished(const T& value)
{
    auto promise = started<T>();
    fulfil(promise, value);
    return promise->future();
}

} // namespace PlatformFutures
