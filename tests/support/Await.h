#pragma once

#include <QCoro/QCoroTask>

#include <exception>
#include <optional>

namespace burnboard::test {

// Runs a task to its end on a nested event loop; an exception it throws comes back here.
template <typename T>
T await(QCoro::Task<T>&& task) {
    return QCoro::waitFor(std::move(task));
}

} // namespace burnboard::test
