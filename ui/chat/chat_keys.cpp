#include "ui/chat/chat_keys.h"

namespace zel {

EnterKey enterKeyAction(bool ctrl, bool shift, bool composing) {
    if (composing) return EnterKey::LeaveToInput;
    if (ctrl || shift) return EnterKey::LineBreak;
    return EnterKey::Send;
}

} // namespace zel
