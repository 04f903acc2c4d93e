// Reads 20 keys from a 1 MB body and splits a 1,000-element array; prints the
// cost as a ratio to one plain memchr pass over the same bytes.
#include "core/json.h"

#include "bench_util.h"

#include <cstdio>
#include <string>

int main() {
    // 1 MB of filler rows, then the 20 keys at the end: each lookup scans it all.
    std::string body = "{\"rows\":[";
    int i = 0;
    while (body.size() < 1000000) {
        if (i) body += ',';
        body += "{\"sid\":\"2024" + std::to_string(i) + "\",\"nick\":\"student number " +
                std::to_string(i) + "\",\"online\":true}";
        ++i;
    }
    body += "]";
    for (int k = 0; k < 20; ++k)
        body += ",\"key" + std::to_string(k) + "\":\"value\"";
    body += "}";

    const int rounds = 30;
    double base = bench::memchrPassSeconds(body, rounds);

    volatile std::size_t sink = 0;
    double keys = bench::bestSeconds(rounds, [&] {
        for (int k = 0; k < 20; ++k)
            sink = sink + zel::jsonString(body, "key" + std::to_string(k)).size();
    });
    bench::printRatio("20 key lookups in a 1 MB body (per lookup)", keys / 20, base, body.size());

    std::string arr = "[";
    for (int k = 0; k < 1000; ++k) {
        if (k) arr += ", ";
        arr += "{\"id\":\"" + std::to_string(k) + "\",\"text\":\"a, [b] {c}\"}";
    }
    arr += "]";
    double arrBase = bench::memchrPassSeconds(arr, 200);
    double split =
        bench::bestSeconds(200, [&] { sink = sink + zel::jsonArrayItemViews(arr).size(); });
    bench::printRatio("split a 1,000-element array", split, arrBase, arr.size());
    double splitCopy =
        bench::bestSeconds(200, [&] { sink = sink + zel::jsonArrayItems(arr).size(); });
    bench::printRatio("split a 1,000-element array (copies)", splitCopy, arrBase, arr.size());
    return 0;
}
