// The chat panel and the rest of the desktop, against the substitute server:
// a message's menu and Ctrl+C put its text on the clipboard, links open in
// the browser (a recorder here) and show the hand, a picture or files on the
// clipboard and files dropped on the panel are asked about and then sent
// exactly as the picture and file buttons send them.
#include "chat_host_win.h"
#include "dialog_shot_win.h"
#include "support/devserver_win.h"
#include "support/server_fixture_win.h"
#include "support/ui_console_win.h"
#include "support/ui_driver_win.h"

#include "core/json.h"
#include "core/settings_store.h"
#include "core/text.h"
#include "net/api.h"
#include "net/http.h"
#include "ui/chat/attachment_rules.h"
#include "ui/chat/chat_panel_win.h"
#include "ui/chat/chat_transfer.h"
#include "ui/chat/chat_transfer_win.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace zeltest;

namespace {

constexpr int kWait = kMustHappenMs;

std::vector<std::wstring> g_opened; // links handed to the browser
void recordLink(HWND, const std::wstring& url) {
    g_opened.push_back(url);
}

std::string groupMessage(const std::string& from, const std::string& text) {
    // As the server writes it: "text" before "msgType", whose value is the same word.
    return R"({"id":"t","kind":"group","text":)" + jsonQuoted(text) +
           R"(,"msgType":"text","from":{"name":)" + jsonQuoted(from) + "}}";
}

std::wstring testFolder() {
    return tempSubfolder(L"zel-transfer");
}

std::wstring writeTestFile(const std::wstring& name, const std::string& bytes) {
    return writeWholeFile(testFolder() + L"\\" + name, bytes);
}

// A file of `size` bytes whose content is never written (a hole).
std::wstring sizedTestFile(const std::wstring& name, std::int64_t size) {
    std::wstring path = testFolder() + L"\\" + name;
    HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    LARGE_INTEGER at;
    at.QuadPart = size;
    SetFilePointerEx(f, at, nullptr, FILE_BEGIN);
    SetEndOfFile(f);
    CloseHandle(f);
    return path;
}

// A file list as Explorer hands it over (DROPFILES and wide paths).
HGLOBAL fileList(const std::vector<std::wstring>& paths) {
    std::size_t chars = 1;
    for (const std::wstring& p : paths)
        chars += p.size() + 1;
    HGLOBAL block = GlobalAlloc(GHND, sizeof(DROPFILES) + chars * sizeof(wchar_t));
    auto* files = static_cast<DROPFILES*>(GlobalLock(block));
    files->pFiles = sizeof(DROPFILES);
    files->fWide = TRUE;
    auto* out = reinterpret_cast<wchar_t*>(reinterpret_cast<char*>(files) + sizeof(DROPFILES));
    for (const std::wstring& p : paths) {
        std::copy(p.begin(), p.end(), out);
        out += p.size() + 1;
    }
    GlobalUnlock(block);
    return block;
}

// A bitmap of width × height, 24 bits per pixel, rows running up.
std::string bitmap(int width, int height) {
    const int stride = (width * 3 + 3) / 4 * 4;
    std::string bytes(sizeof(BITMAPINFOHEADER) + static_cast<std::size_t>(stride) * height, '\0');
    auto* h = reinterpret_cast<BITMAPINFOHEADER*>(bytes.data());
    h->biSize = sizeof(BITMAPINFOHEADER);
    h->biWidth = width;
    h->biHeight = height;
    h->biPlanes = 1;
    h->biBitCount = 24;
    h->biCompression = BI_RGB;
    for (std::size_t i = sizeof(BITMAPINFOHEADER); i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7);
    return bytes;
}

HGLOBAL blockOf(const std::string& bytes) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    memcpy(GlobalLock(block), bytes.data(), bytes.size());
    GlobalUnlock(block);
    return block;
}

// Puts formats on the clipboard as another program would.
void setClipboard(HWND owner, const std::vector<std::pair<UINT, HGLOBAL>>& formats) {
    ASSERT_TRUE(OpenClipboard(owner));
    EmptyClipboard();
    for (const auto& [format, block] : formats)
        SetClipboardData(format, block);
    CloseClipboard();
}

std::wstring clipboardText(HWND owner) {
    if (!OpenClipboard(owner)) return L"(closed)";
    std::wstring text;
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        text = static_cast<const wchar_t*>(GlobalLock(data));
        GlobalUnlock(data);
    }
    CloseClipboard();
    return text;
}

HGLOBAL unicodeText(const std::wstring& text) {
    const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes);
    memcpy(GlobalLock(block), text.c_str(), bytes);
    GlobalUnlock(block);
    return block;
}

// A drag source's data: a file list, or text only.
class TestData final : public IDataObject {
  public:
    explicit TestData(std::vector<std::wstring> paths) : paths_(std::move(paths)) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
        *out = this;
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE GetData(FORMATETC* f, STGMEDIUM* m) override {
        if (QueryGetData(f) != S_OK) return DV_E_FORMATETC;
        m->tymed = TYMED_HGLOBAL;
        m->hGlobal = fileList(paths_);
        m->pUnkForRelease = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* f) override {
        return !paths_.empty() && f->cfFormat == CF_HDROP && (f->tymed & TYMED_HGLOBAL)
                   ? S_OK
                   : DV_E_FORMATETC;
    }
    HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) override {
        out->ptd = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override {
        return OLE_E_ADVISENOTSUPPORTED;
    }
    HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
    HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override {
        return OLE_E_ADVISENOTSUPPORTED;
    }

  private:
    std::vector<std::wstring> paths_;
};

// On a thread of its own: reads the labels of the next popup menu of this
// process and picks its item `n` (1-based).
class MenuPick {
  public:
    explicit MenuPick(int n)
        : thread_([this, n] {
              HWND menu = waitTopWindow(L"#32768", kWait, GetCurrentProcessId());
              if (!menu) return;
              HMENU items = reinterpret_cast<HMENU>(SendMessageW(menu, MN_GETHMENU, 0, 0));
              for (int i = 0; items && i < GetMenuItemCount(items); ++i) {
                  wchar_t label[64] = {};
                  GetMenuStringW(items, static_cast<UINT>(i), label, 64, MF_BYPOSITION);
                  labels_.push_back(label);
              }
              pickMenuItem(menu, n);
          }) {}
    ~MenuPick() { join(); }
    MenuPick(const MenuPick&) = delete;
    MenuPick& operator=(const MenuPick&) = delete;
    std::vector<std::wstring> labels() {
        join();
        return labels_;
    }

  private:
    void join() {
        if (thread_.joinable()) thread_.join();
    }
    std::vector<std::wstring> labels_;
    std::thread thread_;
};

class ChatTransferTest : public ServerTest {
  protected:
    void SetUp() override {
        ServerTest::SetUp();
        me_ = signInStudent("2024001"); // 张伟
        host_ = std::make_unique<ChatHost>(760, 560);
        panel_ = host_->panel;
        g_opened.clear();
        zel::setLinkOpener(recordLink);
    }
    void TearDown() override {
        zel::setLinkOpener(nullptr);
        host_.reset();
        boxes_.reset();
        ServerTest::TearDown();
    }

    HWND input() const { return GetDlgItem(panel_, zel::kChatInputEdit); }
    std::string withToken(const std::string& body) const {
        return zel::addTokenField(body, "token", me_.token);
    }
    bool waitCount(std::size_t n) {
        return waitFor([&] { return host_->messageCount() == n; }, kWait);
    }
    bool waitIdle() {
        return waitFor([&] { return zel::chatPanelUploadLine(panel_).empty(); }, kWait);
    }
    void key(WPARAM k) { SendMessageW(panel_, WM_KEYDOWN, k, 0); }
    void withCtrl(WPARAM k) {
        BYTE keys[256];
        GetKeyboardState(keys);
        keys[VK_CONTROL] = 0x80;
        SetKeyboardState(keys);
        key(k);
        keys[VK_CONTROL] = 0;
        SetKeyboardState(keys);
    }
    // Every point of message i's bubble (every other pixel) with the link under it.
    std::set<std::wstring> linksOver(std::size_t i, POINT* first = nullptr,
                                     POINT* plain = nullptr) {
        std::set<std::wstring> urls;
        RECT b{};
        EXPECT_TRUE(zel::chatPanelBubble(panel_, i, b));
        bool found = false;
        for (LONG y = b.top; y < b.bottom; y += 2)
            for (LONG x = b.left; x < b.right; x += 2) {
                std::wstring url;
                if (zel::chatPanelLinkAt(panel_, POINT{x, y}, &url)) {
                    urls.insert(url);
                    if (first && !found) *first = POINT{x, y};
                    found = true;
                } else if (plain) {
                    *plain = POINT{x, y};
                }
            }
        return urls;
    }

    zel::SavedAccount me_;
    std::unique_ptr<ChatHost> host_;
    std::unique_ptr<BoxWatcher> boxes_ = std::make_unique<BoxWatcher>();
    HWND panel_ = nullptr;
};

TEST_F(ChatTransferTest, MessagesAreCopiedAndTheirWebLinksOpen) {
    zel::openGroup(panel_);
    ASSERT_TRUE(waitCount(3));
    zel::appendMessage(panel_,
                       groupMessage("李娜", "资料在 https://example.com/a?q=1 ，别点 "
                                            "file:///C:/Windows/calc.exe 或 javascript:x()"));
    zel::appendMessage(panel_, R"({"id":"f","kind":"group","msgType":"file","name":"report.pdf",)"
                               R"("size":"1572864","from":{"name":"王芳"}})");
    ASSERT_TRUE(waitCount(5));
    const std::size_t linked = 3, file = 4;

    // Only the web address is a link; the pointer is a hand over it alone.
    POINT onLink{}, offLink{};
    EXPECT_EQ(linksOver(linked, &onLink, &offLink),
              std::set<std::wstring>{L"https://example.com/a?q=1"});
    EXPECT_TRUE(linksOver(file).empty());
    for (const auto& [at, cursor] : {std::pair{onLink, IDC_HAND}, std::pair{offLink, IDC_ARROW}}) {
        POINT screen = at;
        ClientToScreen(panel_, &screen);
        SetCursorPos(screen.x, screen.y);
        SendMessageW(panel_, WM_SETCURSOR, reinterpret_cast<WPARAM>(panel_),
                     MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
        EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, cursor));
    }

    // A press on it opens it; a press beside it opens nothing.
    SendMessageW(panel_, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(offLink.x, offLink.y));
    SendMessageW(panel_, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(onLink.x, onLink.y));
    EXPECT_EQ(g_opened, std::vector<std::wstring>{L"https://example.com/a?q=1"});

    // The right press: 复制 and 复制链接 for the message with a link...
    {
        MenuPick pick(2);
        SendMessageW(panel_, WM_RBUTTONUP, 0, MAKELPARAM(offLink.x, offLink.y));
        EXPECT_EQ(pick.labels(), (std::vector<std::wstring>{L"复制(&C)", L"复制链接(&L)"}));
    }
    EXPECT_EQ(clipboardText(host_->frame), L"https://example.com/a?q=1");
    {
        MenuPick pick(1);
        SendMessageW(panel_, WM_RBUTTONUP, 0, MAKELPARAM(onLink.x, onLink.y));
    }
    EXPECT_EQ(clipboardText(host_->frame), zel::chatPanelMessages(panel_)->at(linked).displayText);
    // ... only 复制 for an attachment, which copies its placeholder.
    RECT b{};
    ASSERT_TRUE(zel::chatPanelBubble(panel_, file, b));
    {
        MenuPick pick(1);
        SendMessageW(panel_, WM_RBUTTONUP, 0, MAKELPARAM(b.left + 4, b.top + 4));
        EXPECT_EQ(pick.labels(), std::vector<std::wstring>{L"复制(&C)"});
    }
    EXPECT_EQ(clipboardText(host_->frame), L"[文件] report.pdf · 1.50 MB");

    // From the keyboard: the newest message, Ctrl+C, Enter; then the one before.
    SetFocus(panel_);
    setClipboard(host_->frame, {{CF_UNICODETEXT, unicodeText(L"旧的")}});
    key(VK_END);
    ASSERT_EQ(zel::chatPanelCurrent(panel_), static_cast<int>(file));
    key(VK_RETURN); // no link: nothing opens
    EXPECT_EQ(g_opened.size(), 1u);
    withCtrl('C');
    EXPECT_EQ(clipboardText(host_->frame), L"[文件] report.pdf · 1.50 MB");
    key(VK_UP);
    key(VK_RETURN);
    EXPECT_EQ(g_opened, (std::vector<std::wstring>{2, L"https://example.com/a?q=1"}));
    {
        MenuPick pick(2); // the menu key, under the message
        key(VK_APPS);
        EXPECT_EQ(pick.labels().size(), 2u);
    }
    EXPECT_EQ(clipboardText(host_->frame), L"https://example.com/a?q=1");

    // Whatever reaches the opener must be a web address: nothing else is handed on.
    zel::openChatLink(panel_, L"file:///C:/Windows/calc.exe");
    zel::openChatLink(panel_, L"calc.exe");
    EXPECT_EQ(g_opened.size(), 2u);
}

TEST_F(ChatTransferTest, PastedAndDroppedPicturesAndFilesGoOutAsTheButtonsSendThem) {
    zel::openGroup(panel_);
    ASSERT_TRUE(waitCount(3));
    const zel::AttachmentTarget group{"group", "", ""};
    HWND owner = host_->frame;

    // A screenshot on the clipboard and Ctrl+V (which the box turns into its
    // paste): asked about, then sent as a PNG picture.
    int since = devserverJournalSeq();
    setClipboard(owner, {{CF_DIB, blockOf(bitmap(40, 30))}});
    SendMessageW(input(), WM_CHAR, 0x16, 1);
    ASSERT_TRUE(boxes_->waitSeen(1, kWait));
    EXPECT_EQ(boxes_->seen()[0].caption, L"泽澜墙");
    EXPECT_EQ(boxes_->seen()[0].text, L"发送剪贴板中的图片？");
    ASSERT_TRUE(waitIdle());
    auto uploads = journalFor("/upload", since);
    ASSERT_EQ(uploads.size(), 1u);
    // "iVBORw0KGgo" is the PNG signature in Base64.
    EXPECT_EQ(
        uploads[0].body.rfind(R"({"kind":"image","dataUrl":"data:image/png;base64,iVBORw0KGgo)", 0),
        0u);
    const std::string dataUrl = zel::jsonString(uploads[0].body, "dataUrl");
    std::string png;
    ASSERT_TRUE(zel::base64Decode(dataUrl.substr(dataUrl.find(',') + 1), png));
    EXPECT_EQ(zel::pngSize(png), (zel::PictureSize{40, 30}));
    EXPECT_EQ(uploads[0].body,
              withToken(zel::pictureUploadBody(zel::makeDataUrl("image/png", png))));
    auto sends = journalFor("/send", since);
    ASSERT_EQ(sends.size(), 1u);
    EXPECT_EQ(zel::jsonString(sends[0].body, "msgType"), "image");
    EXPECT_EQ(zel::jsonString(sends[0].body, "kind"), "group");
    EXPECT_EQ(boxes_->seen().size(), 1u); // and no notice

    // A program that puts a PNG file there ("PNG", in a block larger than the
    // file): the file itself goes out, without what follows it in the block.
    since = devserverJournalSeq();
    setClipboard(owner, {{RegisterClipboardFormatW(L"PNG"), blockOf(png + std::string(37, '\0'))}});
    SendMessageW(input(), WM_PASTE, 0, 0);
    ASSERT_TRUE(boxes_->waitSeen(2, kWait));
    EXPECT_EQ(boxes_->seen()[1].text, L"发送剪贴板中的图片？");
    ASSERT_TRUE(waitIdle());
    uploads = journalFor("/upload", since);
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0].body,
              withToken(zel::pictureUploadBody(zel::makeDataUrl("image/png", png))));
    ASSERT_TRUE(waitFor([&] { return journalFor("/send", since).size() == 1; }, kWait));

    // Too large a picture is refused before any question; a "No" sends nothing;
    // a picture with text beside it pastes the text.
    since = devserverJournalSeq();
    setClipboard(owner, {{CF_DIB, blockOf(bitmap(8193, 1))}});
    SendMessageW(input(), WM_PASTE, 0, 0);
    ASSERT_TRUE(boxes_->waitSeen(3, kWait));
    EXPECT_EQ(boxes_->seen()[2].text, L"图片超过 8192 像素，无法发送");
    EXPECT_EQ(boxes_->seen()[2].caption, L"消息");
    boxes_->answerQuestions(IDNO);
    setClipboard(owner, {{CF_DIB, blockOf(bitmap(8, 8))}});
    SendMessageW(input(), WM_PASTE, 0, 0);
    ASSERT_TRUE(boxes_->waitSeen(4, kWait));
    EXPECT_EQ(boxes_->seen()[3].text, L"发送剪贴板中的图片？");
    boxes_->answerQuestions(IDYES);
    setClipboard(owner,
                 {{CF_DIB, blockOf(bitmap(8, 8))}, {CF_UNICODETEXT, unicodeText(L"表格文字")}});
    SendMessageW(input(), WM_PASTE, 0, 0);
    EXPECT_EQ(textOf(input()), L"表格文字");
    SetWindowTextW(input(), L"");
    EXPECT_EQ(boxes_->seen().size(), 4u);

    // Files copied in Explorer: one question, then each in order as its
    // button sends it, each refusal naming its file.
    const std::string pictureBytes(3000, 'p'), pdfBytes(5000, 'd');
    const std::wstring picture = writeTestFile(L"截图.PNG", pictureBytes);
    const std::wstring pdf = writeTestFile(L"report.pdf", pdfBytes);
    const std::wstring big = sizedTestFile(L"big.bin", 20971521);
    setClipboard(owner, {{CF_HDROP, fileList({picture, big, pdf})}});
    SendMessageW(input(), WM_PASTE, 0, 0);
    ASSERT_TRUE(boxes_->waitSeen(5, kWait));
    EXPECT_EQ(boxes_->seen()[4].text, L"发送 3 个文件？");
    ASSERT_TRUE(boxes_->waitSeen(6, kWait));
    EXPECT_EQ(boxes_->seen()[5].text, L"big.bin：文件超过 20MB 限制");
    ASSERT_TRUE(waitIdle());
    uploads = journalFor("/upload", since);
    ASSERT_EQ(uploads.size(), 2u);
    EXPECT_EQ(uploads[0].body,
              withToken(zel::pictureUploadBody(zel::makeDataUrl("image/png", pictureBytes))));
    EXPECT_EQ(uploads[1].body,
              withToken(zel::fileUploadBody(zel::makeDataUrl("application/octet-stream", pdfBytes),
                                            "report.pdf")));
    sends = journalFor("/send", since);
    ASSERT_EQ(sends.size(), 2u);
    EXPECT_EQ(zel::jsonString(sends[0].body, "msgType"), "image");
    EXPECT_EQ(zel::jsonString(sends[1].body, "msgType"), "file");
    EXPECT_EQ(zel::jsonString(sends[1].body, "name"), "report.pdf");

    // Dropped on the panel, with the message Explorer's fallback posts: a
    // folder is refused, a file goes out after the question.
    const std::wstring folder = testFolder() + L"\\课件";
    CreateDirectoryW(folder.c_str(), nullptr);
    PostMessageW(panel_, WM_DROPFILES, reinterpret_cast<WPARAM>(fileList({pdf, folder})), 0);
    ASSERT_TRUE(boxes_->waitSeen(7, kWait));
    EXPECT_EQ(boxes_->seen()[6].text, L"不能发送文件夹：课件");
    since = devserverJournalSeq();
    PostMessageW(input(), WM_DROPFILES, reinterpret_cast<WPARAM>(fileList({pdf})), 0);
    ASSERT_TRUE(boxes_->waitSeen(8, kWait));
    EXPECT_EQ(boxes_->seen()[7].text, L"发送 1 个文件？");
    ASSERT_TRUE(waitFor([&] { return journalFor("/send", since).size() == 1; }, kWait));
    ASSERT_TRUE(waitIdle());

    // Through OLE: files show the copy pointer, anything else is not taken;
    // the drop goes to the conversation open at that moment.
    IDropTarget* target = zel::newChatDropTarget(panel_);
    TestData files({pdf}), text({});
    DWORD effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
    EXPECT_EQ(target->DragEnter(&text, MK_LBUTTON, POINTL{10, 10}, &effect), S_OK);
    EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_NONE));
    target->DragLeave();
    effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
    EXPECT_EQ(target->DragEnter(&files, MK_LBUTTON, POINTL{10, 10}, &effect), S_OK);
    EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_COPY));
    effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
    EXPECT_EQ(target->DragOver(MK_LBUTTON, POINTL{12, 12}, &effect), S_OK);
    EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_COPY));
    zel::openPrivate(panel_, "李娜");
    since = devserverJournalSeq();
    effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
    EXPECT_EQ(target->Drop(&files, 0, POINTL{12, 12}, &effect), S_OK);
    EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_COPY));
    target->Release();
    ASSERT_TRUE(boxes_->waitSeen(9, kWait));
    EXPECT_EQ(boxes_->seen()[8].text, L"发送 1 个文件？");
    ASSERT_TRUE(waitFor([&] { return journalFor("/send", since).size() == 1; }, kWait));
    EXPECT_EQ(zel::jsonString(journalFor("/send", since)[0].body, "to"), "李娜");

    // With no conversation to send to, a drop only says so.
    zel::openPrivate(panel_, "");
    PostMessageW(panel_, WM_DROPFILES, reinterpret_cast<WPARAM>(fileList({pdf})), 0);
    ASSERT_TRUE(boxes_->waitSeen(10, kWait));
    EXPECT_EQ(boxes_->seen()[9].text, L"请先打开一个会话");
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(journalFor("/upload", since).size(), 1u);
}

TEST_F(ChatTransferTest, ScreenshotOfAConversationWithLinks) {
    const std::string folder = screenshotFolder();
    if (folder.empty()) GTEST_SKIP() << "ZEL_SCREENSHOT_DIR not set";
    host_.reset();
    host_ = std::make_unique<ChatHost>(900, 640);
    panel_ = host_->panel;
    auto say = [](const char* sid, const std::string& text) {
        const zel::SavedAccount who = studentLogin(sid);
        zel::httpRequest("POST", "/send",
                         zel::addTokenField(R"({"text":)" + jsonQuoted(text) +
                                                R"(,"msgType":"text","kind":"group"})",
                                            "token", who.token));
    };
    say("2024002", "期末复习资料整理好了：https://course.example.edu.cn/ds/review?term=2024 "
                   "大家自取。");
    say("2024001", "谢谢！实验指导书在 https://lab.example.edu.cn/guide.pdf");
    say("2024003", "请教一下，第三章的例题在哪一页？");
    zel::openGroup(panel_);
    ASSERT_TRUE(waitCount(6));
    const SIZE saved = saveClientPng(panel_, folder + "\\chat-links.png");
    EXPECT_GT(saved.cx, 0);
    EXPECT_EQ(boxes_->shown(), 0);
}

} // namespace
