// What the Enter key does in the chat's input box.
#pragma once

namespace zel {

enum class EnterKey {
    Send,         // as the send button does
    LineBreak,    // a line break goes into the box
    LeaveToInput, // an input method is composing: the Enter is its own
};

// Enter sends; Ctrl+Enter and Shift+Enter break the line; while an input
// method composes (Chinese input, say) Enter belongs to it, so nothing is
// ever sent half-typed.
EnterKey enterKeyAction(bool ctrl, bool shift, bool composing);

} // namespace zel
