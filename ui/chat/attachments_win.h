// Pictures, files and voice clips sent from the chat panel. Each operation
// asks for a file, takes the open conversation as it is at that moment, and
// leaves the rest to a worker: reading, encoding and uploading the file
// (reported in the panel while it runs), then sending the message or the
// training submission that refers to it. Notices reach the user through the
// panel's message boxes.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "ui/chat/attachment_rules.h"
#include "ui/chat/chat_message.h"
#include "ui/chat/chat_transfer.h"

namespace zel {

// The picture, file and voice-clip buttons of the chat panel.
void sendPicture(HWND panel);
void sendFile(HWND panel);
void submitVoiceClip(HWND panel);

// A picture pasted into the conversation `target`: a PNG file's bytes, or a
// bitmap (CF_DIB, CF_DIBV5) encoded as PNG on the way. Sent as the picture
// button sends a PNG file.
void sendClipboardPicture(HWND panel, const ChatTarget& target, std::string picture, bool bitmap);

// Files pasted or dropped, sent one after the other into `target`, each as
// its button sends it; each file's notices start with its name.
void sendFileBatch(HWND panel, const ChatTarget& target, const std::vector<FileBatchItem>& items);

// Asks the user for a file of `kind`: true with the chosen path, false when
// cancelled. The default shows the open-file dialog owned by `owner`; tests
// put their own chooser in its place (nullptr restores the dialog).
using AttachmentFileChooser = bool (*)(HWND owner, AttachmentKind kind, std::wstring& path);
void setAttachmentFileChooser(AttachmentFileChooser chooser);

} // namespace zel
