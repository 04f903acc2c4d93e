#include "ui/access_rules.h"

#include <algorithm>
#include <climits>

namespace zel {

// ---- selection in a list ------------------------------------------------------

int listSelectionAfter(int selected, std::size_t count, ListKey key, int perPage) {
    if (count == 0) return -1;
    const long long last = static_cast<long long>(std::min<std::size_t>(count, INT_MAX)) - 1;
    // A selection beyond the end, as after the list shrank, is treated like none: Up and PageUp
    // also land on the first row.
    if (selected < 0 || selected > last) return key == ListKey::End ? static_cast<int>(last) : 0;
    const long long page = std::max(1, perPage);
    long long next = selected;
    switch (key) {
    case ListKey::Up:
        next = selected - 1;
        break;
    case ListKey::Down:
        next = selected + 1LL;
        break;
    case ListKey::PageUp:
        next = selected - page;
        break;
    case ListKey::PageDown:
        next = selected + page;
        break;
    case ListKey::Home:
        next = 0;
        break;
    case ListKey::End:
        next = last;
        break;
    }
    // Steps may overshoot until here: PageDown from row 8 of 10 with 5 in view gives 13, which
    // becomes 9.
    return static_cast<int>(std::clamp<long long>(next, 0, last));
}

namespace {

// A new deleting command has to be added here, or the Delete key ignores it.
bool deletes(RowCommand c) {
    switch (c) {
    case RowCommand::DeleteCourse:
    case RowCommand::DeleteReplay:
    case RowCommand::DeleteStudent:
    case RowCommand::DeleteCanteen:
    case RowCommand::DeleteCompute:
        return true;
    default:
        return false;
    }
}

} // namespace

// `menu` is searched only when the right press shows a menu, and its first deleting item wins.
RowCommand deleteKeyCommand(RowCommand rightPress, const std::vector<RowMenuItem>& menu) {
    if (deletes(rightPress)) return rightPress;
    if (rightPress != RowCommand::ShowMenu) return RowCommand::None;
    for (const RowMenuItem& item : menu)
        if (deletes(item.command)) return item.command;
    return RowCommand::None;
}

// ---- the order of Tab ---------------------------------------------------------

std::vector<std::size_t> readingOrder(const std::vector<Rect>& places) {
    std::vector<std::size_t> order(places.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // Orders strictly by top, then left. "On the same line" cannot serve as the comparison,
    // because it is not transitive; lines are therefore cut out in a second pass.
    auto topThenLeft = [&places](std::size_t a, std::size_t b) {
        const Rect& p = places[a];
        const Rect& q = places[b];
        if (p.y != q.y) return p.y < q.y;
        return p.x < q.x;
    };
    std::stable_sort(order.begin(), order.end(), topThenLeft);
    // Sorted by top, the places of one line follow each other.
    for (std::size_t start = 0; start < order.size();) {
        const Rect& first = places[order[start]];
        // With top 10 and height 20 the middle is 20: a place at 19 joins the line, one at 20
        // starts the next. A negative height counts as 0.
        const long long middle = static_cast<long long>(first.y) + std::max(0, first.height) / 2;
        // Starting one past `start` keeps the loop advancing even when the first place has no
        // height.
        std::size_t end = start + 1;
        while (end < order.size() && places[order[end]].y < middle)
            ++end;
        std::stable_sort(
            order.begin() + static_cast<std::ptrdiff_t>(start),
            order.begin() + static_cast<std::ptrdiff_t>(end),
            [&places](std::size_t a, std::size_t b) { return places[a].x < places[b].x; });
        start = end;
    }
    return order;
}

int nextStop(int current, std::size_t count, bool backward) {
    if (count == 0) return -1;
    const long long n = static_cast<long long>(std::min<std::size_t>(count, INT_MAX));
    if (current < 0 || current >= n) return backward ? static_cast<int>(n - 1) : 0;
    // Backward adds n - 1 instead of subtracting 1, so the remainder stays non-negative: from stop
    // 0 of 4, (0 + 3) % 4 = 3.
    return static_cast<int>((current + (backward ? n - 1 : 1)) % n);
}

// ---- access keys --------------------------------------------------------------

namespace {

// Several labels share a letter, so the table answers from label to letter, not the other way
// round.
struct AccessKey {
    std::wstring_view label;
    wchar_t key;
};

// Buttons of the main window and its panels, then the commands of the row menus.
constexpr AccessKey kAccessKeys[] = {
    {L"↻ 刷新", L'R'},         {L"刷新", L'R'},     {L"随机匹配", L'M'},
    {L"取消匹配", L'M'},       {L"发送", L'S'},     {L"拉黑", L'B'},
    {L"解除拉黑", L'B'},       {L"新建房间", L'N'}, {L"添加日程", L'N'},
    {L"新建账号", L'N'},       {L"添加成员", L'N'}, {L"保存配置", L'S'},
    {L"编辑", L'E'},           {L"编辑建档", L'E'}, {L"删除", L'D'},
    {L"删除建档", L'D'},       {L"静音", L'M'},     {L"取消静音", L'M'},
    {L"上传课表图", L'U'},     {L"截屏识课", L'C'}, {L"清空全部", L'A'},
    {L"邀请成员", L'I'},       {L"远程桌面", L'R'}, {L"踢下线", L'K'},
    {L"封禁", L'B'},           {L"封禁设备", L'B'}, {L"解除封禁", L'U'},
    {L"设为算力机账号", L'P'}, {L"启用节点", L'E'}, {L"停用节点", L'D'},
    {L"检查更新", L'U'},       {L"新建学生", L'S'}, {L"建档食堂窗口", L'C'},
    {L"新建算力机账号", L'P'}, {L"导出", L'E'},
};

} // namespace

// The whole label has to match, including any leading symbol, which is why "↻ 刷新" and "刷新" both
// have an entry.
wchar_t accessKeyOf(std::wstring_view label) {
    for (const AccessKey& k : kAccessKeys)
        if (k.label == label) return k.key;
    return 0;
}

std::wstring labelWithAccessKey(std::wstring_view label) {
    std::wstring text;
    for (wchar_t c : label) {
        text += c;
        if (c == L'&') text += L'&';
    }
    // The key is looked up by the original label, not by the text with doubled '&'.
    return text + accessKeySuffix(accessKeyOf(label));
}

std::wstring accessKeySuffix(wchar_t key) {
    if (key == 0) return {};
    return std::wstring(L"(&") + key + L")";
}

wchar_t accessLetterOf(wchar_t typed) {
    if (typed >= L'a' && typed <= L'z') return static_cast<wchar_t>(typed - L'a' + L'A');
    if (typed >= L'A' && typed <= L'Z') return typed;
    return 0;
}

wchar_t accessLetterOfKey(unsigned virtualKey) {
    if (virtualKey >= 'A' && virtualKey <= 'Z') return static_cast<wchar_t>(virtualKey);
    return 0;
}

// ---- names for screen readers -------------------------------------------------

std::wstring accessibleName(std::initializer_list<std::wstring_view> parts) {
    std::wstring name;
    for (std::wstring_view part : parts) {
        if (part.empty()) continue;
        // Testing the name built so far, not the position, avoids a leading separator when the
        // first parts are empty: "", "A", "B" gives "A，B".
        if (!name.empty()) name += L"，";
        name += part;
    }
    return name;
}

} // namespace zel
