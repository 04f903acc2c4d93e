// What moves between the chat and the rest of the desktop: the message menu
// and what copying a message puts on the clipboard, what a paste into the
// input box is taken for, the pictures another program puts on the
// clipboard, and what a list of files pasted or dropped on the panel turns
// into. Pure rules; the clipboard, the drop and the sending are the window's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/chat/attachment_rules.h"
#include "ui/chat/chat_message.h"

namespace zel {

// ---- the message menu -----------------------------------------------------------

inline constexpr int kChatCopyCommand = 1;
inline constexpr int kChatCopyLinkCommand = 2;

struct ChatMenuEntry {
    int command = 0;
    std::wstring label; // with its access letter marked: "复制(&C)"
    bool operator==(const ChatMenuEntry&) const = default;
};

// "复制(C)" for every message, then "复制链接(L)" when its text holds a link.
std::vector<ChatMenuEntry> chatMessageMenu(const ChatMessage& m);

// What 复制 puts on the clipboard: the text as the bubble shows it (an
// attachment's placeholder, "[文件] report.pdf · 1.50 MB").
std::wstring chatCopyText(const ChatMessage& m);

// The link 复制链接 copies and Enter opens: the one pressed (its index among
// the text's links) when there is one, else the first; "" without links.
std::wstring chatChosenLink(std::wstring_view text, int pressedLink);

// ---- paste --------------------------------------------------------------------------

enum class PasteKind {
    Text,    // the input box pastes as it always did
    Picture, // asks, then sends it as a picture
    Files,   // asks, then sends each file
};

// Files on the clipboard come first (Explorer's copy); a picture counts only
// when there is no text beside it (a screenshot, a copied image), so text
// copied from a program that also puts a picture of it there (an office
// program's cells, say) still pastes as text.
PasteKind pasteKindFor(bool files, bool picture, bool text);

// ---- pictures from the clipboard -----------------------------------------------

struct PictureSize {
    int width = 0;
    int height = 0;
    bool operator==(const PictureSize&) const = default;
};

// Where the pixels of a device-independent bitmap (CF_DIB, CF_DIBV5) are,
// checked against the bytes there are: uncompressed (or bit-field) 1, 4, 8,
// 16, 24 or 32 bits per pixel, the colour table and every row present. None
// for anything else, so nothing reads past the clipboard's bytes.
struct DibLayout {
    PictureSize size; // height positive whether the rows run down or up
    std::size_t pixelsOffset = 0;
    std::size_t pixelsSize = 0;
};
std::optional<DibLayout> dibLayout(std::string_view dib);

// The size a PNG file announces in its header (the clipboard's "PNG" format).
std::optional<PictureSize> pngSize(std::string_view png);

// Where a PNG file ends: just after its IEND chunk. The clipboard hands its
// bytes over in a block that may be larger; what follows is not sent. The
// whole length when the chunks cannot be walked to an IEND.
std::size_t pngFileLength(std::string_view png);

// A pasted picture larger than this on either side is not sent.
inline constexpr int kPastedPictureSideLimit = 8192;
bool pastedPictureAllowed(PictureSize size);

inline constexpr const wchar_t* kPastePictureQuestion = L"发送剪贴板中的图片？";
inline constexpr const wchar_t* kPasteCaption = L"泽澜墙";
inline constexpr const wchar_t* kPastedPictureTooLarge = L"图片超过 8192 像素，无法发送";
inline constexpr const wchar_t* kPastedPictureUnreadable = L"无法读取剪贴板中的图片";
// The name the upload line shows for a pasted picture.
inline constexpr const wchar_t* kPastedPictureName = L"剪贴板图片.png";

// ---- files pasted or dropped ----------------------------------------------------

inline constexpr const wchar_t* kNoConversationNotice = L"请先打开一个会话";

struct OfferedFile {
    std::wstring path;
    bool folder = false;
};

struct FileBatchItem {
    std::wstring path;
    AttachmentKind kind = AttachmentKind::File;
    bool operator==(const FileBatchItem&) const = default;
};

// Nothing happens without files; a refusal is shown and nothing is sent
// when no conversation is open or a folder is among them; otherwise the
// question is asked and, on yes, each file is sent in order: as the picture
// button sends a picture when the picture button's dialog offers its type
// (.jpg, .jpeg, .png, .webp in any letter case), else as the file button
// sends a file.
struct FileBatch {
    std::wstring refusal;  // kNoConversationNotice or "不能发送文件夹：" + its name
    std::wstring question; // "发送 N 个文件？"
    std::vector<FileBatchItem> items;
};
FileBatch planFileBatch(const std::vector<OfferedFile>& files, bool conversationOpen);

// A conversation that messages can go to: the group, a private chat with a
// peer, a room with an id.
bool chatConversationOpen(const ChatTarget& target);

// The picture button's dialog offers this file (by the extension of its name).
bool pictureButtonAccepts(std::wstring_view fileName);

// A file's own notice in a batch says which file it is: "report.pdf：" + notice.
std::string batchItemNotice(std::string_view fileName, std::string_view notice);

} // namespace zel
