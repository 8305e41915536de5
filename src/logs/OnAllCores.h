#pragma once

#include <algorithm>
#include <cstddef>
#include <thread>
#include <vector>

namespace burnboard {

// Runs `work` on up to one thread per core (this one included), no more threads than
// `items`; each call takes items until none are left.
template <typename Work> void runOnAllCores(size_t items, Work work) {
    const size_t threadCount = std::min<size_t>(items, std::max(1u, std::thread::hardware_concurrency()));
    if (threadCount <= 1) {
        work();
        return;
    }
    std::vector<std::jthread> threads;
    for (size_t t = 1; t < threadCount; ++t)
        threads.emplace_back(work);
    work();
}

} // namespace burnboard
