// Records the chat panel's workers post back to it (see ui/messages.h).
#pragma once

#include <string>
#include <vector>

#include "ui/chat/chat_message.h"

namespace zel {

struct ChatHistoryResult {
    ChatTarget asked;
    std::vector<ChatMessage> messages;
};

struct BlockStatusResult {
    std::string peer;
    BlockStatus status;
};

struct BlockToggleResult {
    std::string peer;
    bool newState = false;
    std::string error;
};

// A text message the server did not take: the notice to show, the text as
// it stood in the input box, to be put back, and the conversation it was
// written for (with its name for the notice, should another one be open).
struct ChatSendFailure {
    std::wstring notice;
    std::wstring boxText;
    ChatTarget target;
    std::wstring title;
};

// Files dropped on the panel, handed on from the drop to the panel's queue.
struct ChatFileOffer {
    std::vector<std::wstring> paths;
};

} // namespace zel
