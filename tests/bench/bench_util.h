// Timing helpers for the benchmark programs: best-of-N wall time.
#pragma once

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

namespace bench {

// Keeps the minimum because interruptions only add time. f runs again on whatever state it left
// behind; with zero rounds the result is 1e30.
template <typename F> double bestSeconds(int rounds, F&& f) {
    double best = 1e30;
    for (int i = 0; i < rounds; ++i) {
        auto t0 = std::chrono::steady_clock::now();
        f();
        auto t1 = std::chrono::steady_clock::now();
        double s = std::chrono::duration<double>(t1 - t0).count();
        if (s < best) best = s;
    }
    return best;
}

// One plain memchr pass over the bytes: the yardstick for every ratio.
inline double memchrPassSeconds(const std::string& bytes, int rounds) {
    // Volatile, so the compiler cannot drop the scan as unused work.
    volatile std::size_t sink = 0;
    return bestSeconds(rounds, [&] {
        const char* p = bytes.data();
        const char* end = p + bytes.size();
        std::size_t hits = 0;
        while (p < end) {
            const void* q = std::memchr(p, '\x01', static_cast<std::size_t>(end - p));
            if (!q) break;
            ++hits;
            // Resumes just past the hit, so each pass moves forward and ends.
            p = static_cast<const char*>(q) + 1;
        }
        sink = sink + hits;
    });
}

// Both times must be above zero. For example, 1,000,000 bytes in 0.002 s against a 0.001 s
// yardstick print 2.000 ms, 500.0 MB/s and 2.00.
inline void printRatio(const char* what, double seconds, double yardstick, std::size_t bytes) {
    std::printf("%-48s %9.3f ms  %8.1f MB/s  ratio to memchr pass %.2f\n", what, seconds * 1e3,
                static_cast<double>(bytes) / seconds / 1e6, seconds / yardstick);
}

} // namespace bench
