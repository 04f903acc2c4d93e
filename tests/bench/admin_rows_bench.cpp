// Builds the roster rows of answers with 1,000 and 10,000 records of each
// kind; prints the cost as a ratio to one plain memchr pass over the answer,
// and the per-record cost of the large answer against the small one (near 1
// when building stays linear in the answer's size).
#include "ui/admin/admin_rows.h"

#include "bench_util.h"

#include <cstdio>
#include <string>

namespace {

std::string rosterAnswer(int perKind) {
    std::string s = R"({"ok":true,"students":[)";
    for (int i = 0; i < perKind; ++i) {
        std::string n = std::to_string(i);
        if (i) s += ',';
        s += R"({"sid":"2024)" + n + R"(","name":"学生)" + n +
             R"(","college":"信息工程学院","major":"软件工程","className":"软工2401",)"
             R"("classCode":"RG2401","sex":"女","online":true,"banned":false})";
    }
    s += R"(],"canteen":[)";
    for (int i = 0; i < perKind; ++i) {
        std::string n = std::to_string(i);
        if (i) s += ',';
        s += R"({"sid":")" + n +
             R"(","window":"3","label":"二食堂 麻辣烫","password":"pw12",)"
             R"("disabled":false,"online":true,"archived":true})";
    }
    s += R"(],"compute":[)";
    for (int i = 0; i < perKind; ++i) {
        std::string n = std::to_string(i);
        if (i) s += ',';
        s += R"({"id":"gpu-)" + n +
             R"(","name":"GPU","label":"图书馆 4090 主机",)"
             R"("host":"10.20.1.8","port":"1234","online":true,"disabled":false,)"
             R"("archived":true,"priority":10,"kind":"llama"})";
    }
    s += R"(],"devices":[)";
    for (int i = 0; i < perKind; ++i) {
        std::string n = std::to_string(i);
        if (i) s += ',';
        s += R"({"deviceId":"dev-)" + n + R"(","name":"教室电脑","authed":true,"banned":false})";
    }
    return s + "]}";
}

double perRecord(int perKind, int rounds) {
    const std::string answer = rosterAnswer(perKind);
    const std::vector<std::string> answers{answer};
    volatile std::size_t sink = 0;
    double base = bench::memchrPassSeconds(answer, rounds);
    double t = bench::bestSeconds(
        rounds, [&] { sink = sink + zel::adminSectionResult("roster", answers).rows.size(); });
    char what[64];
    std::snprintf(what, sizeof what, "roster rows, %d records of each kind", perKind);
    bench::printRatio(what, t, base, answer.size());
    return t / (4.0 * perKind);
}

} // namespace

int main() {
    double small = perRecord(1000, 20);
    double large = perRecord(10000, 5);
    std::printf("per-record cost, 10,000 against 1,000 records: ratio %.2f\n", large / small);
    return 0;
}
