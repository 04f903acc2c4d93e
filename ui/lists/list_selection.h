// Which row a list's selection belongs to after the rows were replaced (a
// reload after an event, a refresh or an action): the selection follows the
// record, not the place it had.
//
// A record is known by its row's key; rows without a key (the external
// messages) by their two lines. When several rows share that identity (a
// student promoted to a compute machine keeps the sid, so the roster lists
// both), the n-th of them stays the n-th. A record no longer listed has no
// row: the selection is then cleared rather than moved onto another record.
#pragma once

#include <vector>

#include "ui/list_row.h"

namespace zel {

// The index in `after` of the record that row `selected` of `before` shows,
// or -1 when it is gone (or nothing was selected: -1 or out of range).
int rowFollowing(const std::vector<ListRow>& before, int selected,
                 const std::vector<ListRow>& after);

// True when both rows show the same record (the identity above).
bool sameRecord(const ListRow& a, const ListRow& b);

} // namespace zel
