#include "ui/chat/chat_transfer.h"

#include "ui/chat/chat_links.h"

#include <limits>

namespace zel {

namespace {

std::uint32_t u32le(std::string_view b, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}

std::uint32_t u16le(std::string_view b, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8;
}

std::uint32_t u32be(std::string_view b, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) << 24 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3]));
}

constexpr std::uint32_t kBiRgb = 0;
constexpr std::uint32_t kBiBitfields = 3;

std::wstring_view lastComponent(std::wstring_view path) {
    while (!path.empty() && (path.back() == L'\\' || path.back() == L'/'))
        path.remove_suffix(1);
    const std::size_t cut = path.find_last_of(L"\\/");
    return cut == std::wstring_view::npos ? path : path.substr(cut + 1);
}

} // namespace

std::vector<ChatMenuEntry> chatMessageMenu(const ChatMessage& m) {
    std::vector<ChatMenuEntry> entries{{kChatCopyCommand, L"复制(&C)"}};
    if (!findLinks(m.displayText).empty())
        entries.push_back({kChatCopyLinkCommand, L"复制链接(&L)"});
    return entries;
}

std::wstring chatCopyText(const ChatMessage& m) {
    return m.displayText;
}

std::wstring chatChosenLink(std::wstring_view text, int pressedLink) {
    const std::vector<LinkSpan> links = findLinks(text);
    if (links.empty()) return {};
    const std::size_t i = pressedLink >= 0 && static_cast<std::size_t>(pressedLink) < links.size()
                              ? static_cast<std::size_t>(pressedLink)
                              : 0;
    return linkText(text, links[i]);
}

PasteKind pasteKindFor(bool files, bool picture, bool text) {
    if (files) return PasteKind::Files;
    if (picture && !text) return PasteKind::Picture;
    return PasteKind::Text;
}

std::optional<DibLayout> dibLayout(std::string_view dib) {
    const std::size_t size = dib.size();
    if (size < 12) return std::nullopt;
    const std::uint32_t headerSize = u32le(dib, 0);
    std::int64_t width = 0, height = 0;
    std::uint32_t bits = 0, compression = kBiRgb, colorsUsed = 0, entry = 4, masks = 0;
    if (headerSize == 12) { // the old core header
        width = u16le(dib, 4);
        height = u16le(dib, 6);
        bits = u16le(dib, 10);
        entry = 3;
    } else if (headerSize >= 40 && headerSize <= size) {
        width = static_cast<std::int32_t>(u32le(dib, 4));
        height = static_cast<std::int32_t>(u32le(dib, 8));
        bits = u16le(dib, 14);
        compression = u32le(dib, 16);
        colorsUsed = u32le(dib, 32);
        // The three masks follow the plain header; the larger headers hold them.
        if (compression == kBiBitfields && headerSize == 40) masks = 12;
    } else {
        return std::nullopt;
    }
    if (height < 0) height = -height;
    if (width <= 0 || height <= 0) return std::nullopt;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return std::nullopt;
    if (compression != kBiRgb && !(compression == kBiBitfields && (bits == 16 || bits == 32)))
        return std::nullopt;
    std::uint64_t colors = colorsUsed;
    if (bits <= 8) {
        const std::uint64_t most = std::uint64_t{1} << bits;
        if (colors == 0) colors = most;
        if (colors > most) return std::nullopt;
    } else if (colors > 65536) {
        return std::nullopt;
    }
    const std::uint64_t offset = std::uint64_t{headerSize} + masks + colors * entry;
    if (offset > size) return std::nullopt;
    const std::uint64_t stride = (static_cast<std::uint64_t>(width) * bits + 31) / 32 * 4;
    const std::uint64_t room = size - offset;
    if (stride == 0 || static_cast<std::uint64_t>(height) > room / stride) return std::nullopt;
    DibLayout out;
    out.size = {static_cast<int>(width), static_cast<int>(height)};
    out.pixelsOffset = static_cast<std::size_t>(offset);
    out.pixelsSize = static_cast<std::size_t>(stride * static_cast<std::uint64_t>(height));
    return out;
}

std::optional<PictureSize> pngSize(std::string_view png) {
    static constexpr std::string_view kSignature("\x89PNG\r\n\x1a\n", 8);
    if (png.size() < 24 || png.substr(0, 8) != kSignature || png.substr(12, 4) != "IHDR")
        return std::nullopt;
    const std::uint32_t width = u32be(png, 16), height = u32be(png, 20);
    constexpr std::uint32_t most = static_cast<std::uint32_t>(std::numeric_limits<int>::max());
    if (width == 0 || height == 0 || width > most || height > most) return std::nullopt;
    return PictureSize{static_cast<int>(width), static_cast<int>(height)};
}

std::size_t pngFileLength(std::string_view png) {
    std::size_t at = 8; // the signature
    while (png.size() >= 12 && at <= png.size() - 12) {
        const std::uint64_t end = std::uint64_t{at} + 12 + u32be(png, at);
        if (end > png.size()) break;
        if (png.substr(at + 4, 4) == "IEND") return static_cast<std::size_t>(end);
        at = static_cast<std::size_t>(end);
    }
    return png.size();
}

bool pastedPictureAllowed(PictureSize size) {
    return size.width > 0 && size.height > 0 && size.width <= kPastedPictureSideLimit &&
           size.height <= kPastedPictureSideLimit;
}

bool chatConversationOpen(const ChatTarget& target) {
    if (target.kind == "group") return true;
    if (target.kind == "room") return !target.roomId.empty();
    return !target.peer.empty();
}

bool pictureButtonAccepts(std::wstring_view fileName) {
    const std::size_t dot = fileName.rfind(L'.');
    if (dot == std::wstring_view::npos) return false;
    std::wstring ext(fileName.substr(dot + 1));
    for (wchar_t& c : ext)
        if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
    return ext == L"jpg" || ext == L"jpeg" || ext == L"png" || ext == L"webp";
}

FileBatch planFileBatch(const std::vector<OfferedFile>& files, bool conversationOpen) {
    FileBatch batch;
    if (files.empty()) return batch;
    if (!conversationOpen) {
        batch.refusal = kNoConversationNotice;
        return batch;
    }
    for (const OfferedFile& f : files) {
        if (f.folder) {
            batch.refusal = L"不能发送文件夹：" + std::wstring(lastComponent(f.path));
            return batch;
        }
    }
    for (const OfferedFile& f : files)
        batch.items.push_back({f.path, pictureButtonAccepts(lastComponent(f.path))
                                           ? AttachmentKind::Picture
                                           : AttachmentKind::File});
    batch.question = L"发送 " + std::to_wstring(files.size()) + L" 个文件？";
    return batch;
}

std::string batchItemNotice(std::string_view fileName, std::string_view notice) {
    std::string text(fileName);
    text += "：";
    text += notice;
    return text;
}

} // namespace zel
