// Pictures, files and voice clips sent from the chat panel. Each operation
// asks for a file, takes the open conversation as it is at that moment, and
// leaves the rest to a worker: reading, encoding and uploading the file
// (reported in the panel while it runs), then sending the message or the
// training submission that refers to it. Notices reach the user through the
// panel's message boxes.
#pragma once

#include <windows.h>

#include <string>

#include "ui/chat/attachment_rules.h"

namespace zel {

// The picture, file and voice-clip buttons of the chat panel.
void sendPicture(HWND panel);
void sendFile(HWND panel);
void submitVoiceClip(HWND panel);

// Asks the user for a file of `kind`: true with the chosen path, false when
// cancelled. The default shows the open-file dialog owned by `owner`; tests
// put their own chooser in its place (nullptr restores the dialog).
using AttachmentFileChooser = bool (*)(HWND owner, AttachmentKind kind, std::wstring& path);
void setAttachmentFileChooser(AttachmentFileChooser chooser);

} // namespace zel
