// What the Enter key does in the chat's input box.
#pragma once

#include <optional>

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

// Whether an input method is composing when Enter arrives. The composition
// string decides whenever it can be read (its length in bytes, empty when
// nothing is being composed): a start message whose end message got lost
// must not keep Enter from sending for ever. Only without an input context
// to read do the start and end messages seen decide.
bool imeComposing(bool startSeen, std::optional<long> compositionLength);

} // namespace zel
