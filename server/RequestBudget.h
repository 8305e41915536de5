#pragma once

#include <cstddef>

namespace burnboard::server {

// What one request may bring: headers, then a body with its framing.
constexpr std::size_t maxHeaderBytes = 16 * 1024;
constexpr std::size_t maxBodyBytes = 256 * 1024;
constexpr std::size_t maxFramingBytes = 16 * 1024; // chunk sizes and trailers

// Which part of the request this thread is serving went past its budget.
enum class OverBudget { none, headers, body };
inline OverBudget& requestOverBudget() {
    thread_local OverBudget over = OverBudget::none;
    return over;
}

// Set when the rest of the connection cannot be trusted to start a request of its own.
inline bool& closeAfterAnswer() {
    thread_local bool close = false;
    return close;
}

} // namespace burnboard::server
