// Heap records that background workers and the event dispatch post to the
// main window. The receiver owns what it is handed; whatever cannot be
// handled any more (its window is gone) must still be freed.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "ui/list_row.h"

namespace zel {

// MSG_CLASS_REMIND: a balloon title and its text.
using TextPair = std::pair<std::wstring, std::wstring>;

// MSG_ROOM_CANDIDATES and MSG_INVITE_CANDIDATES: classmates to choose from,
// with the room an invitation is for (empty for a new room).
struct Candidate {
    std::string name;  // UTF-8
    std::string major; // UTF-8
};
struct CandidateList {
    std::string roomId;
    std::vector<Candidate> candidates;
};

// Frees the record carried by a main-window message that will not be
// handled. Returns false for messages that carry none (or none known here).
bool releasePostedRecord(unsigned message, std::uintptr_t lParam);

} // namespace zel
