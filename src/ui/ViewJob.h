#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>

#include <functional>

namespace burnboard {

// Starts an asynchronous job on the main thread and returns at once. `then` runs after the
// awaited operation only if `view` still exists (a view can be replaced while it waits).
template <typename View>
void startViewJob(View* view, std::function<QCoro::Task<>()> operation, std::function<void(View*)> then = {}) {
    [](QPointer<View> guard, std::function<QCoro::Task<>()> op, std::function<void(View*)> after) -> QCoro::Task<> {
        co_await op();
        if (guard && after)
            after(guard.data());
    }(QPointer<View>(view), std::move(operation), std::move(then));
}

} // namespace burnboard
