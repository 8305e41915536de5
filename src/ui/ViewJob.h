#pragma once

#include "state/AppState.h"

#include <QPointer>

#include <functional>

namespace burnboard {

// Starts an asynchronous operation of the state for a view and returns at once. `then`
// runs after it only if `view` still exists (a view can be replaced while it waits).
template <typename View>
void startViewJob(AppState& state, View* view, std::function<QCoro::Task<>()> operation,
                  std::function<void(View*)> then = {}) {
    state.startJob(
        [guard = QPointer<View>(view), op = std::move(operation), after = std::move(then)]() -> QCoro::Task<> {
            co_await op();
            if (guard && after)
                after(guard.data());
        });
}

} // namespace burnboard
