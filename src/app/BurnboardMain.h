#pragma once

#include <functional>

namespace burnboard {

class AppDelegate;

// The program's entry: the log check when asked for, the desktop app otherwise.
struct BurnboardMain {
    // Called once the app is up (benchmarks and screenshots hook in here).
    using Launched = std::function<void(AppDelegate&)>;
    static int main(int argc, char** argv, const Launched& launched = {});
};

} // namespace burnboard
