/*
 * Maps five completion messages to a label, a flag and a short key, and gives nullopt for any
 * other message. Of the flags, only the one for live results depends on the administrator
 * argument.
 */
#include "ui/main/action_results.h"

#include "ui/main/messages.h"

namespace zel {

std::optional<ActionHandling> actionHandlingFor(unsigned message, bool administrator) {
    switch (message) {
    case MSG_ROSTER_DONE:
        return ActionHandling{"名单管理", true, "roster"};
    case MSG_TIMETABLE_DONE:
        return ActionHandling{"日程", false, "tt"};
    case MSG_ROOM_DONE:
        return ActionHandling{"房间", false, "rooms"};
    case MSG_LIVE_DONE:
        return ActionHandling{"直播回放", administrator, "live"};
    case MSG_ONLINE_DONE:
        return ActionHandling{"在线账号", true, "online"};
    default:
        return std::nullopt;
    }
}

} // namespace zel
