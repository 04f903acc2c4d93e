// Frame decoding off the UI thread: each remote desktop view has decoder
// threads that take the newest waiting frame, decode it and stretch it to the
// screen area once, so the view's thread only swaps pictures and copies them
// on paint. Decoding a large picture takes long enough that doing it on
// the UI thread would hold up the pointer input and the paints.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "ui/rdp/frame_decode_win.h"
#include "ui/rdp/frame_slot.h"
#include "ui/rdp/rdp_events.h"

namespace zel::rdp {

// A frame ready to be shown.
struct DecodedFrame {
    ScreenFrame frame; // the picture as decoded and the remote screen's size
    FrameImage fitted; // the same stretched to the area below, empty when that failed
    int areaWidth = 0;
    int areaHeight = 0;
};

// Decodes `data` (Base64) and applies the size rule; the fitted copy is made
// for an area of areaWidth × areaHeight (none when either is below 1).
// Nothing for empty or undecodable data.
std::optional<DecodedFrame> decodeFrame(const FrameData& data, int areaWidth, int areaHeight);

// A picture stretched over width × height with the halftone mode.
FrameImage fitPicture(const FrameImage& picture, int width, int height);

// How the decoder turns a frame into a picture (decodeFrame, but for tests).
using FrameDecodeFunction =
    std::function<std::optional<DecodedFrame>(const FrameData&, int areaWidth, int areaHeight)>;

class FrameDecoder {
  public:
    // Frames are taken from `input`. A decoded frame waits in the decoder
    // (a newer one replaces it); `ready` is called on the decoder's thread
    // when none was waiting before (it posts the view a message). A frame
    // whose decoding fails in any way, even by an exception (no memory for a
    // picture, say), is dropped and the decoder goes on with the next one.
    FrameDecoder(std::shared_ptr<FrameSlot> input, std::function<void()> ready,
                 FrameDecodeFunction decode = decodeFrame);
    // Stops and waits for the frame being decoded, if any.
    ~FrameDecoder();
    FrameDecoder(const FrameDecoder&) = delete;
    FrameDecoder& operator=(const FrameDecoder&) = delete;

    // A frame waits in `input`. False when the decoder does not run (no
    // thread could be started): the caller then decodes it itself.
    bool wake();
    // The size of the screen area the next frames are fitted to.
    void setArea(int width, int height);
    // The newest decoded frame not taken yet.
    std::optional<DecodedFrame> take();

    struct Shared;

  private:
    std::shared_ptr<Shared> shared_;
};

} // namespace zel::rdp
