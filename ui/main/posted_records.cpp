/*
 * Deletes a record that is known only by a message number and an integer. The number selects the
 * type, and release casts the integer back to it.
 */
#include "ui/main/posted_records.h"

#include "ui/main/messages.h"

namespace zel {

namespace {

// The cast is unchecked: T must be the type the poster allocated with new, or the wrong destructor
// runs.
template <typename T> bool release(std::uintptr_t lParam) {
    delete reinterpret_cast<T*>(lParam);
    return true;
}

} // namespace

bool releasePostedRecord(unsigned message, std::uintptr_t lParam) {
    // A message posted without a record has nothing to free, whatever its number.
    if (lParam == 0) return false;
    switch (message) {
    case MSG_SERVER_EVENT:
    case MSG_MATCHED:
        return release<std::string>(lParam);
    case MSG_LIST_LOADED:
        return release<ListLoadResult>(lParam);
    case MSG_ROSTER_DONE:
    case MSG_TIMETABLE_DONE:
    case MSG_ROOM_DONE:
    case MSG_LIVE_DONE:
    case MSG_ONLINE_DONE:
        return release<ActionResult>(lParam);
    case MSG_OPEN_DOWNLOADED:
    case MSG_REPLAY_FAILED:
    case MSG_ROOM_KICKED:
    case MSG_BANNED:
        return release<std::wstring>(lParam);
    case MSG_CLASS_REMIND:
        return release<TextPair>(lParam);
    case MSG_ROOM_CANDIDATES:
    case MSG_INVITE_CANDIDATES:
        return release<CandidateList>(lParam);
    case MSG_MATCH_STATE:
        return release<bool>(lParam);
    default:
        return false; // plain values, or a record this table does not know
    }
}

} // namespace zel
