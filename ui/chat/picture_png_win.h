// A bitmap another program put on the clipboard, encoded as a PNG file.
#pragma once

#include <string>
#include <string_view>

namespace zel {

// `dib` is a device-independent bitmap (CF_DIB or CF_DIBV5) as the clipboard
// holds it. False, with `png` empty, when its layout does not hold together
// (ui/chat/chat_transfer.h), it is larger than a pasted picture may be, or
// it could not be encoded.
bool dibToPng(std::string_view dib, std::string& png);

} // namespace zel
