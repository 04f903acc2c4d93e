// Cuts a stream of large events arriving in 8 KB reads; prints the cost as a
// ratio to a memchr pass over the same bytes, for two event sizes. A splitter
// that rescans its pending buffer from the start would grow with the size.
#include "net/event_parse.h"

#include "bench_util.h"

#include <cstdio>
#include <string>

static double run(std::size_t eventSize, std::size_t totalBytes, double* yardstick) {
    std::string event = "event: frame\ndata: " + std::string(eventSize, 'A') + "\n\n";
    std::string stream;
    while (stream.size() < totalBytes)
        stream += event;
    *yardstick = bench::memchrPassSeconds(stream, 5);
    volatile std::size_t sink = 0;
    return bench::bestSeconds(5, [&] {
        zel::EventSplitter s;
        for (std::size_t i = 0; i < stream.size(); i += 8192) {
            s.append(std::string_view(stream).substr(i, 8192));
            zel::drainEvents(
                s, [&](const std::string&, const std::string& d) { sink = sink + d.size(); });
        }
    });
}

int main() {
    const std::size_t total = 50u << 20;
    double y1 = 0, y2 = 0;
    double t1 = run(500000, total, &y1);
    bench::printRatio("500 KB events in 8 KB reads", t1, y1, total);
    double t2 = run(5000000, total, &y2);
    bench::printRatio("5 MB events in 8 KB reads", t2, y2, total);
    std::printf("growth when events grow tenfold: %.2f (flat is about 1)\n", (t2 / y2) / (t1 / y1));
    return 0;
}
