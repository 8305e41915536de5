#pragma once

#include "model/Error.h"

#include <QCoro/QCoroTask>

#include <exception>
#include <optional>

namespace burnboard::test {

namespace detail {
template <typename T> QCoro::Task<std::optional<T>> capture(QCoro::Task<T> task, std::exception_ptr* error) {
    try {
        co_return co_await std::move(task);
    } catch (...) {
        *error = std::current_exception();
        co_return std::nullopt;
    }
}

inline QCoro::Task<bool> captureVoid(QCoro::Task<> task, std::exception_ptr* error) {
    try {
        co_await std::move(task);
    } catch (...) {
        *error = std::current_exception();
    }
    co_return true;
}
} // namespace detail

// Runs a task to its end on a nested event loop. An exception the task throws is rethrown
// here (QCoro::waitFor alone would never return).
template <typename T> T await(QCoro::Task<T>&& task) {
    std::exception_ptr error;
    std::optional<T> result = QCoro::waitFor(detail::capture(std::move(task), &error));
    if (error)
        std::rethrow_exception(error);
    return std::move(*result);
}

inline void await(QCoro::Task<>&& task) {
    std::exception_ptr error;
    QCoro::waitFor(detail::captureVoid(std::move(task), &error));
    if (error)
        std::rethrow_exception(error);
}

// The description of whatever a task throws, or "(no error)".
template <typename Task> QString errorOf(Task&& task) {
    try {
        await(std::forward<Task>(task));
    } catch (const Error& error) {
        return error.description();
    }
    return QStringLiteral("(no error)");
}

} // namespace burnboard::test
