#include "ui/chat/chat_transfer_win.h"

#include "ui/chat/attachments_win.h"
#include "ui/chat/chat_links.h"
#include "ui/chat/chat_panel_win.h"
#include "ui/chat/chat_records.h"
#include "ui/chat/chat_transfer.h"
#include "ui/post_win.h"

#include <shellapi.h>

#include <atomic>
#include <new>
#include <optional>
#include <string>
#include <utility>

namespace zel {

namespace {

// The interface ids, written out: the import library's are not data in a static link.
constexpr IID kIidUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr IID kIidDropTarget = {0x00000122, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

bool sameIid(REFIID a, const IID& b) {
    return IsEqualGUID(a, b) != FALSE;
}

// The clipboard, held while this lives. Another program may hold it for a
// moment: a few tries before giving up.
class ClipboardHold {
  public:
    explicit ClipboardHold(HWND owner) {
        for (int attempt = 0; attempt < 5 && !open_; ++attempt) {
            open_ = OpenClipboard(owner) != FALSE;
            if (!open_) Sleep(20);
        }
    }
    ~ClipboardHold() {
        if (open_) CloseClipboard();
    }
    ClipboardHold(const ClipboardHold&) = delete;
    ClipboardHold& operator=(const ClipboardHold&) = delete;
    bool open() const { return open_; }

  private:
    bool open_ = false;
};

// The bytes of a clipboard format, "" when it is not there.
std::string clipboardBytes(UINT format) {
    HANDLE data = GetClipboardData(format);
    if (!data) return {};
    const SIZE_T size = GlobalSize(data);
    const void* bytes = GlobalLock(data);
    if (!bytes) return {};
    std::string copy(static_cast<const char*>(bytes), size);
    GlobalUnlock(data);
    return copy;
}

UINT pngFormat() {
    static const UINT format = RegisterClipboardFormatW(L"PNG");
    return format;
}

bool textOnClipboard() {
    return IsClipboardFormatAvailable(CF_UNICODETEXT) || IsClipboardFormatAvailable(CF_TEXT) ||
           IsClipboardFormatAvailable(CF_OEMTEXT);
}

bool pictureOnClipboard() {
    return (pngFormat() && IsClipboardFormatAvailable(pngFormat())) ||
           IsClipboardFormatAvailable(CF_DIBV5) || IsClipboardFormatAvailable(CF_DIB);
}

struct ClipboardPicture {
    std::string bytes;
    bool bitmap = false; // CF_DIB or CF_DIBV5, else a PNG file
};

// A PNG file first (it keeps transparency), else a bitmap.
std::optional<ClipboardPicture> readPicture() {
    if (pngFormat() && IsClipboardFormatAvailable(pngFormat())) {
        std::string png = clipboardBytes(pngFormat());
        png.resize(pngFileLength(png));
        if (!png.empty()) return ClipboardPicture{std::move(png), false};
    }
    for (UINT format : {UINT(CF_DIBV5), UINT(CF_DIB)}) {
        std::string dib = clipboardBytes(format);
        if (!dib.empty()) return ClipboardPicture{std::move(dib), true};
    }
    return std::nullopt;
}

// The picture's bytes are handed on to the upload, not copied.
void pastePicture(HWND panel, ClipboardPicture picture) {
    std::optional<PictureSize> size;
    if (!picture.bitmap)
        size = pngSize(picture.bytes);
    else if (const std::optional<DibLayout> layout = dibLayout(picture.bytes))
        size = layout->size;
    if (!size) {
        showNotice(panel, kPastedPictureUnreadable);
        return;
    }
    if (!pastedPictureAllowed(*size)) {
        showNotice(panel, kPastedPictureTooLarge);
        return;
    }
    const ChatTarget target = chatPanelTarget(panel);
    if (!chatConversationOpen(target)) {
        showNotice(panel, kNoConversationNotice);
        return;
    }
    if (MessageBoxW(panel, kPastePictureQuestion, kPasteCaption, MB_YESNO | MB_ICONQUESTION) !=
        IDYES)
        return;
    if (!IsWindow(panel)) return;
    sendClipboardPicture(panel, target, std::move(picture.bytes), picture.bitmap);
}

// ---- dropping -------------------------------------------------------------------------

FORMATETC fileListFormat() {
    return FORMATETC{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
}

bool holdsFiles(IDataObject* data) {
    FORMATETC format = fileListFormat();
    return data && data->QueryGetData(&format) == S_OK;
}

std::vector<std::wstring> filesOf(IDataObject* data) {
    if (!data) return {};
    FORMATETC format = fileListFormat();
    STGMEDIUM medium{};
    if (data->GetData(&format, &medium) != S_OK) return {};
    std::vector<std::wstring> paths;
    if (medium.tymed == TYMED_HGLOBAL && medium.hGlobal)
        paths = filesOfDrop(static_cast<HDROP>(medium.hGlobal));
    ReleaseStgMedium(&medium);
    return paths;
}

// Takes what Explorer drags: a list of files, shown with the copy pointer.
// The drop itself is handed on to the panel as a message, so the question
// that follows does not keep the drag source waiting.
class ChatDropTarget final : public IDropTarget {
  public:
    explicit ChatDropTarget(HWND panel) : panel_(panel) {}
    ChatDropTarget(const ChatDropTarget&) = delete;
    ChatDropTarget& operator=(const ChatDropTarget&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        if (sameIid(iid, kIidUnknown) || sameIid(iid, kIidDropTarget)) {
            *out = static_cast<IDropTarget*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }
    HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD, POINTL, DWORD* effect) override {
        files_ = holdsFiles(data);
        return answer(effect);
    }
    HRESULT STDMETHODCALLTYPE DragOver(DWORD, POINTL, DWORD* effect) override {
        return answer(effect);
    }
    HRESULT STDMETHODCALLTYPE DragLeave() override {
        files_ = false;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD, POINTL, DWORD* effect) override {
        std::vector<std::wstring> paths = filesOf(data);
        files_ = false;
        if (effect) *effect = paths.empty() ? DROPEFFECT_NONE : DROPEFFECT_COPY;
        if (!paths.empty()) post<MsgChatOfferFiles>(panel_, 0, ChatFileOffer{std::move(paths)});
        return S_OK;
    }

  private:
    HRESULT answer(DWORD* effect) const {
        if (!effect) return E_INVALIDARG;
        *effect = files_ ? DROPEFFECT_COPY : DROPEFFECT_NONE;
        return S_OK;
    }

    HWND panel_;
    std::atomic<ULONG> refs_{1};
    bool files_ = false;
};

LinkOpener g_opener = nullptr; // UI thread only

void openInBrowser(HWND owner, const std::wstring& url) {
    ShellExecuteW(owner, L"open", url.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

} // namespace

bool copyTextToClipboard(HWND owner, const std::wstring& text) {
    ClipboardHold clipboard(owner);
    if (!clipboard.open() || !EmptyClipboard()) return false;
    const SIZE_T bytes = (text.size() + 1) * sizeof(wchar_t);
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes);
    if (!block) return false;
    void* to = GlobalLock(block);
    if (!to) {
        GlobalFree(block);
        return false;
    }
    memcpy(to, text.c_str(), bytes);
    GlobalUnlock(block);
    if (!SetClipboardData(CF_UNICODETEXT, block)) {
        GlobalFree(block);
        return false;
    }
    return true; // the clipboard owns the block now
}

bool pasteIntoChat(HWND panel) {
    std::vector<std::wstring> files;
    std::optional<ClipboardPicture> picture;
    try {
        ClipboardHold clipboard(panel);
        if (!clipboard.open()) return false;
        switch (pasteKindFor(IsClipboardFormatAvailable(CF_HDROP) != FALSE, pictureOnClipboard(),
                             textOnClipboard())) {
        case PasteKind::Text:
            return false;
        case PasteKind::Files:
            // The clipboard keeps its list: no DragFinish here.
            files = filesOfDrop(static_cast<HDROP>(GetClipboardData(CF_HDROP)));
            break;
        case PasteKind::Picture:
            picture = readPicture();
            break;
        }
    } catch (const std::bad_alloc&) {
        // A picture larger than the memory left: it is not taken, the program goes on.
        picture.reset();
        files.clear();
    } // the clipboard is let go before any question is asked
    if (picture)
        pastePicture(panel, std::move(*picture));
    else if (!files.empty())
        offerFilesToChat(panel, files);
    else
        showNotice(panel, kPastedPictureUnreadable);
    return true;
}

void offerFilesToChat(HWND panel, const std::vector<std::wstring>& paths) {
    const ChatTarget target = chatPanelTarget(panel);
    std::vector<OfferedFile> files;
    for (const std::wstring& path : paths) {
        const DWORD attributes = GetFileAttributesW(path.c_str());
        files.push_back({path, attributes != INVALID_FILE_ATTRIBUTES &&
                                   (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
    }
    const FileBatch batch = planFileBatch(files, chatConversationOpen(target));
    if (!batch.refusal.empty()) {
        showNotice(panel, batch.refusal);
        return;
    }
    if (batch.items.empty()) return;
    if (MessageBoxW(panel, batch.question.c_str(), kPasteCaption, MB_YESNO | MB_ICONQUESTION) !=
        IDYES)
        return;
    // The files go where they were dropped, even if an event moved the panel
    // to another conversation while the question was open.
    if (IsWindow(panel)) sendFileBatch(panel, target, batch.items);
}

std::vector<std::wstring> filesOfDrop(HDROP drop) {
    std::vector<std::wstring> paths;
    if (!drop) return paths;
    const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
        const UINT length = DragQueryFileW(drop, i, nullptr, 0);
        if (length == 0) continue;
        std::wstring path(length + 1, L'\0');
        const UINT got = DragQueryFileW(drop, i, path.data(), length + 1);
        path.resize(got);
        if (!path.empty()) paths.push_back(std::move(path));
    }
    return paths;
}

void acceptFileDrops(HWND panel, HWND input) {
    IDropTarget* target = newChatDropTarget(panel);
    const bool registered = RegisterDragDrop(panel, target) == S_OK;
    target->Release(); // OLE holds its own reference while it is registered
    if (registered) return;
    DragAcceptFiles(panel, TRUE);
    if (input) DragAcceptFiles(input, TRUE);
}

void stopFileDrops(HWND panel) {
    RevokeDragDrop(panel);
}

IDropTarget* newChatDropTarget(HWND panel) {
    return new ChatDropTarget(panel);
}

void setLinkOpener(LinkOpener opener) {
    g_opener = opener;
}

void openChatLink(HWND owner, const std::wstring& url) {
    // Only a web address is ever handed on: never a file, a path or a program.
    if (!isOpenableLink(url)) return;
    (g_opener ? g_opener : openInBrowser)(owner, url);
}

} // namespace zel
