/*
 * Looks up by message id the caption and the list to reload for a finished record action.
 */
#include "ui/lists/action_results.h"

#include "ui/messages.h"

namespace zel {

std::optional<ActionHandling> actionHandlingFor(unsigned message, bool administrator) {
    switch (message) {
    case MsgRosterDone::id:
        return ActionHandling{"名单管理", true, "roster"};
    case MsgTimetableDone::id:
        return ActionHandling{"日程", false, "tt"};
    case MsgRoomDone::id:
        return ActionHandling{"房间", false, "rooms"};
    // The only result open to both logins, so the loader follows the login.
    case MsgLiveDone::id:
        return ActionHandling{"直播回放", administrator, "live"};
    case MsgOnlineDone::id:
        return ActionHandling{"在线账号", true, "online"};
    default:
        return std::nullopt;
    }
}

} // namespace zel
