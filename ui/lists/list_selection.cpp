#include "ui/lists/list_selection.h"

#include <cstddef>

namespace zel {

bool sameRecord(const ListRow& a, const ListRow& b) {
    if (a.key.empty() != b.key.empty()) return false;
    if (!a.key.empty()) return a.key == b.key;
    return a.line1 == b.line1 && a.line2 == b.line2;
}

int rowFollowing(const std::vector<ListRow>& before, int selected,
                 const std::vector<ListRow>& after) {
    if (selected < 0 || static_cast<std::size_t>(selected) >= before.size()) return -1;
    const ListRow& record = before[static_cast<std::size_t>(selected)];
    // Which of the rows with this identity it was.
    std::size_t nth = 0;
    for (std::size_t i = 0; i < static_cast<std::size_t>(selected); ++i)
        if (sameRecord(before[i], record)) ++nth;
    for (std::size_t i = 0; i < after.size(); ++i) {
        if (!sameRecord(after[i], record)) continue;
        if (nth == 0) return static_cast<int>(i);
        --nth;
    }
    return -1;
}

} // namespace zel
