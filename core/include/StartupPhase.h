#pragma once

// Benchmark builds only (KOBUNOTE_STARTUP_PHASES, see bench/run_phases): the
// moment each phase of the start ends goes to standard error, as the
// monotonic clock's nanoseconds. In every other build it is nothing at all.

#ifdef KOBUNOTE_STARTUP_PHASES
#include <cstdio>
#include <ctime>
#include <unistd.h>
#endif

namespace kobunote {

struct StartupPhase {
    // name: one word, no spaces.
    static void ended([[maybe_unused]] const char *name)
    {
#ifdef KOBUNOTE_STARTUP_PHASES
        timespec now{};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        char line[96];
        const int length = std::snprintf(line, sizeof line, "kobunote-phase %s %lld\n", name,
                                         static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
        // One write, unbuffered: the probe kills the program without an exit.
        if (length > 0)
            [[maybe_unused]] const auto written = ::write(2, line, static_cast<std::size_t>(length));
#endif
    }
};

} // namespace kobunote
