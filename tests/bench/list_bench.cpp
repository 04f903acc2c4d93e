// The lists at campus scale: a roster answer of 20,000 students against one
// of 20 and one of 1,000. Prints three ratios, all measured in this run:
//
//   * one paint of the list panel holding 20,000 rows against one holding 20
//     (target <= 1.5): a paint places the cards for the panel's size, finds
//     those in view and draws their two lines; drawing is simulated by a walk
//     over each line that costs what measuring it for the ellipsis costs. So
//     only the rows in view may cost anything;
//   * one keystroke in the search box over 20,000 rows against one plain
//     memchr pass over the same rows' text (target <= 30), for the slowest of
//     a few typical queries: the rows' folded text is made once per load, a
//     keystroke only looks through it;
//   * the answer turned into the rows the list shows, per record, 20,000
//     records against 1,000 (target <= 1.3): reading the answer into rows
//     and making the filter's folded text of them, as one load does.
//
// A missed target says so in its line ("missed"), which tools/bench_all.sh
// reports as a failure; the program itself always ends with 0, so that a
// busy machine does not fail the test command, which runs it too.
#include "core/text.h"
#include "ui/admin/admin_rows.h"
#include "ui/lists/list_filter.h"
#include "ui/lists/list_layout.h"

#include "bench_util.h"

#include <algorithm>
#include <iterator>
#include <cstdio>
#include <string>
#include <vector>

using namespace zel;

namespace {

volatile long long gSink = 0;

const char* verdict(bool met) {
    return met ? "" : ", missed";
}

const char* const kSurnames[] = {"王", "李", "张", "刘", "陈", "杨", "黄", "赵", "吴", "周"};
const char* const kGiven[] = {"伟", "芳", "娜", "敏", "静", "丽",
                              "强", "磊", "军", "洋", "勇", "艳"};
struct Major {
    const char* college;
    const char* major;
    const char* prefix;
};
const Major kMajors[] = {
    {"信息工程学院", "计算机科学与技术", "计科"}, {"信息工程学院", "软件工程", "软工"},
    {"信息工程学院", "人工智能", "智能"},         {"电子工程学院", "电子信息工程", "电信"},
    {"数理学院", "数据科学与大数据技术", "数据"}, {"经济管理学院", "会计学", "会计"}};

// The roster answer of "/admin/accounts-all" with `students` students.
std::string rosterAnswer(int students) {
    std::string s = R"({"ok":true,"students":[)";
    for (int i = 0; i < students; ++i) {
        const Major& m = kMajors[i % 6];
        const std::string cls = std::string(m.prefix) + std::to_string(21 + (i / 7) % 4) + "0" +
                                std::to_string(1 + (i / 3) % 6);
        if (i) s += ',';
        s += R"({"sid":"2025)" + std::to_string(10000 + i) + R"(","name":")" + kSurnames[i % 10] +
             kGiven[(i / 10) % 12] + kGiven[(i / 120) % 12] + R"(","college":")" + m.college +
             R"(","major":")" + m.major + R"(","className":")" + cls + R"(","classCode":"JK)" +
             cls.substr(cls.size() - 4) + R"(","sex":")" + (i % 2 ? "女" : "男") +
             R"(","online":)" + (i % 5 ? "false" : "true") + R"(,"banned":false})";
    }
    return s + R"(],"canteen":[],"compute":[],"devices":[]})";
}

// Advance of one character in a 16 px font: wide for CJK, narrow otherwise.
int advance(wchar_t c) {
    return c >= 0x2E80 ? 16 : (c == L' ' ? 4 : 8);
}

// Drawing one line with an ellipsis measures it up to the width: one walk.
void drawLine(const std::wstring& text, int width) {
    int x = 0;
    for (wchar_t c : text) {
        x += advance(c);
        if (x > width) break;
    }
    gSink = gSink + x;
}

constexpr int kWidth = 752, kHeight = 589, kDpi = 96;

// One paint of the panel: the cards in view, each with its two lines.
void paint(const ListLayout& l, const std::vector<ListRow>& rows,
           const std::vector<std::size_t>& shown) {
    const ListVisibleRange range = listVisibleRange(l);
    for (std::size_t i = range.first; i < range.last && i < shown.size(); ++i) {
        const ListRow& row = rows[shown[i]];
        const ListCardGeometry g = listCardGeometry(l, i);
        gSink = gSink + g.card.y;
        drawLine(row.line1, g.line1.width);
        drawLine(row.line2, g.line2.width);
    }
}

double paintSeconds(const std::vector<ListRow>& rows) {
    const ListFilterIndex index = buildFilterIndex(rows);
    const std::vector<std::size_t> shown = filterRows(index, "");
    ListLayout l;
    listSetView(l, kWidth, kHeight, kDpi);
    listSetRowCount(l, shown.size());
    scrollTo(l.scroll, scrollMax(l.scroll) / 2); // somewhere in the middle of a long list
    constexpr int kRepeats = 20000;
    return bench::bestSeconds(15,
                              [&] {
                                  for (int k = 0; k < kRepeats; ++k)
                                      paint(l, rows, shown);
                              }) /
           kRepeats;
}

// What one load makes of the answer: its rows, with the filter's folded text
// of them and the rows shown. (What is made is let go after the clock
// stops: a load keeps it.)
struct Loaded {
    ListLoadResult result;
    ListFilterIndex index;
    std::vector<std::size_t> shown;
};
double loadSeconds(const std::string& answer, int rounds) {
    const std::vector<std::string> answers{answer};
    double best = 1e30;
    for (int i = 0; i < rounds; ++i) {
        Loaded kept;
        const double t = bench::bestSeconds(1, [&] {
            kept.result = adminSectionResult("roster", answers);
            kept.index = buildFilterIndex(kept.result.rows);
            kept.shown = filterRows(kept.index, "");
        });
        gSink = gSink + static_cast<long long>(kept.shown.size());
        best = std::min(best, t);
    }
    return best;
}

} // namespace

int main() {
    const std::string small = rosterAnswer(20);
    const std::string thousand = rosterAnswer(1000);
    const std::string large = rosterAnswer(20000);
    const std::vector<ListRow> smallRows = adminSectionResult("roster", {small}).rows;
    const std::vector<ListRow> largeRows = adminSectionResult("roster", {large}).rows;

    // 1. A paint, 20,000 rows against 20.
    const double paintSmall = paintSeconds(smallRows);
    const double paintLarge = paintSeconds(largeRows);
    const double paintRatio = paintLarge / paintSmall;
    std::printf("%-60s %9.2f us\n", "one paint of the list holding 20 rows", paintSmall * 1e6);
    std::printf("%-60s %9.2f us\n", "one paint of the list holding 20,000 rows", paintLarge * 1e6);
    std::printf(
        "one paint of the list holding 20,000 rows / holding 20: ratio %.2f (target <= 1.5%s)\n",
        paintRatio, verdict(paintRatio <= 1.5));

    // 2. A keystroke in the search box over 20,000 rows against one memchr pass.
    const ListFilterIndex index = buildFilterIndex(largeRows);
    const double memchrPass = bench::memchrPassSeconds(index.text, 200);
    const wchar_t* const queries[] = {L"计科2401",     L"张",       L"2401",
                                      L"信息工程学院", L"离线计科", L"女"};
    double slowest = 0;
    for (std::size_t q = 0; q < std::size(queries); ++q) {
        const wchar_t* typed = queries[q];
        std::size_t found = 0;
        const double t = bench::bestSeconds(50, [&] {
            found = filterRows(index, filterQuery(typed)).size();
            gSink = gSink + static_cast<long long>(found);
        });
        char what[96];
        std::snprintf(what, sizeof what, "keystroke over 20,000 rows, \"%s\" (%zu found)",
                      toUtf8(typed).c_str(), found);
        bench::printRatio(what, t, memchrPass, index.text.size());
        slowest = std::max(slowest, t);
    }
    const double keystrokeRatio = slowest / memchrPass;
    std::printf("one filter keystroke over 20,000 rows, the slowest query, time / one memchr pass: "
                "ratio %.2f (target <= 30%s)\n",
                keystrokeRatio, verdict(keystrokeRatio <= 30));

    // 3. Rows of the answer, per record, 20,000 against 1,000.
    const double perThousand = loadSeconds(thousand, 30) / 1000;
    const double perLarge = loadSeconds(large, 8) / 20000;
    const double loadRatio = perLarge / perThousand;
    std::printf("%-60s %9.3f us\n", "one record turned into a row, of 1,000", perThousand * 1e6);
    std::printf("%-60s %9.3f us\n", "one record turned into a row, of 20,000", perLarge * 1e6);
    std::printf("rows of the roster answer per record, 20,000 against 1,000 records: ratio %.2f "
                "(target <= 1.3%s)\n",
                loadRatio, verdict(loadRatio <= 1.3));
    return 0;
}
