// The chat panel and the rest of the desktop: copying a message's text to
// the clipboard, a paste into the input box that holds a picture or files,
// files dropped on the panel (OLE, or WM_DROPFILES where OLE is not
// started on the window's thread), and links handed to the browser.
#pragma once

#include <windows.h>
#include <ole2.h>
#include <shellapi.h>

#include <string>
#include <vector>

namespace zel {

// Unicode text on the clipboard in place of what was there. False when the
// clipboard could not be had.
bool copyTextToClipboard(HWND owner, const std::wstring& text);

// A paste into the input box: with files or a picture (and no text) on the
// clipboard, the question, then the sending; true then. False when the box
// should paste as it always does (text).
bool pasteIntoChat(HWND panel);

// Files pasted or dropped on the panel: refused with the reason, or asked
// about and, on yes, sent one after the other into the conversation open now.
void offerFilesToChat(HWND panel, const std::vector<std::wstring>& paths);

// The paths of a dropped or pasted file list.
std::vector<std::wstring> filesOfDrop(HDROP drop);

// The panel takes files dragged over it (the pointer shows a copy) and
// hands a drop to the panel as MsgChatOfferFiles: through OLE when the
// window's thread has started it, else as WM_DROPFILES to the panel and its
// input box. stopFileDrops before the panel is destroyed.
void acceptFileDrops(HWND panel, HWND input);
void stopFileDrops(HWND panel);

// The panel's drop target as OLE calls it (a reference the caller releases),
// for tests that play the part of a drag source.
IDropTarget* newChatDropTarget(HWND panel);

// Opens a link in the default browser ("open"), only when it is one whole
// web address (ui/chat/chat_links.h). Tests put a recorder in the opener's
// place (nullptr restores the browser).
using LinkOpener = void (*)(HWND owner, const std::wstring& url);
void setLinkOpener(LinkOpener opener);
void openChatLink(HWND owner, const std::wstring& url);

} // namespace zel
