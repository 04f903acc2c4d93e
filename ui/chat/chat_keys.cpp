/*
 * Turns plain flags into the Enter key's action; composing is tested first, so even Ctrl+Enter
 * stays with the input method.
 */
#include "ui/chat/chat_keys.h"

namespace zel {

EnterKey enterKeyAction(bool ctrl, bool shift, bool composing) {
    if (composing) return EnterKey::LeaveToInput;
    if (ctrl || shift) return EnterKey::LineBreak;
    return EnterKey::Send;
}

bool imeComposing(bool startSeen, std::optional<long> compositionLength) {
    if (compositionLength) return *compositionLength > 0;
    return startSeen;
}

} // namespace zel
