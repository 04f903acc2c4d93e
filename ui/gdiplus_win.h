// GDI+ for this process: the one place its header comes in (with the min
// and max it needs), its start on first use, and pictures encoded into
// memory by the system's encoder of a type. The screen capture, the remote
// desktop's frames and the pictures pasted into the chat use it.
#pragma once

#include <windows.h>

#include <objidl.h>

#include <algorithm>
#include <string>

// The GDI+ headers of some SDKs use min and max, which NOMINMAX removes.
namespace Gdiplus {
using std::max;
using std::min;
} // namespace Gdiplus
#include <gdiplus.h>

namespace zel {

// Started on first use, shut down at exit. False when it could not be started.
bool ensureGdiplus();

// The class id of the system's encoder for `mimeType` ("image/png",
// "image/jpeg"); false when there is none.
bool gdiplusEncoder(const wchar_t* mimeType, CLSID& clsid);

// `picture` encoded by that encoder (with `parameters`, when given), as the
// bytes of the file; empty when it could not be encoded.
std::string encodePicture(Gdiplus::Image& picture, const wchar_t* mimeType,
                          const Gdiplus::EncoderParameters* parameters = nullptr);

} // namespace zel
