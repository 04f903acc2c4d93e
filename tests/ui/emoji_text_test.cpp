// Emoji in chat texts are drawn, not left as boxes or gaps: each one is drawn
// with the interface font the way the chat draws a message's text (and in an
// edit box, where a message is typed), and compared with a character no font
// has, which shows as the missing-glyph mark.
#include "core/text.h"
#include "ui/window_win.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 160;
constexpr int kHeight = 48;
// Flags of the chat's message text.
constexpr UINT kMessageFormat = DT_LEFT | DT_WORDBREAK | DT_EDITCONTROL | DT_NOPREFIX;

// A hidden top-level window of this thread, kept for the process: its scale
// gives the fonts the console's windows use.
HWND fontWindow() {
    static const HWND window = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr,
                                               nullptr, GetModuleHandleW(nullptr), nullptr);
    return window;
}

HFONT bodyFont() {
    return zel::bodyFont(fontWindow());
}
// Unassigned: every font lacks it.
const std::wstring kMissing = L"\U0001F6FF";

// A white bitmap selected into a memory device context; its pixels read back.
class Canvas {
  public:
    Canvas() {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = kWidth;
        info.bmiHeader.biHeight = -kHeight; // top-down
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        dc_ = CreateCompatibleDC(nullptr);
        bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits_, nullptr, 0);
        old_ = SelectObject(dc_, bitmap_);
        RECT all{0, 0, kWidth, kHeight};
        FillRect(dc_, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    }
    ~Canvas() {
        SelectObject(dc_, old_);
        DeleteObject(bitmap_);
        DeleteDC(dc_);
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    HDC dc() const { return dc_; }
    bool ready() const { return dc_ && bitmap_ && bits_; }

    std::vector<uint32_t> pixels() const {
        GdiFlush();
        const auto* p = static_cast<const uint32_t*>(bits_);
        std::vector<uint32_t> out(p, p + kWidth * kHeight);
        for (uint32_t& v : out)
            v &= 0xFFFFFF;
        return out;
    }

  private:
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ old_ = nullptr;
    void* bits_ = nullptr;
};

int inkOf(const std::vector<uint32_t>& pixels) {
    int ink = 0;
    for (uint32_t v : pixels)
        if (v != 0xFFFFFF) ++ink;
    return ink;
}

// The text as a chat message draws it: body font, black on white.
std::vector<uint32_t> drawnAsMessage(const std::wstring& text) {
    Canvas canvas;
    if (!canvas.ready()) return {};
    SelectObject(canvas.dc(), bodyFont());
    SetBkMode(canvas.dc(), TRANSPARENT);
    SetTextColor(canvas.dc(), RGB(0, 0, 0));
    RECT r{2, 2, kWidth - 2, kHeight - 2};
    DrawTextW(canvas.dc(), text.c_str(), static_cast<int>(text.size()), &r, kMessageFormat);
    return canvas.pixels();
}

// The text in an edit box with the body font, printed into the bitmap.
std::vector<uint32_t> drawnInEditBox(const std::wstring& text) {
    HWND edit =
        CreateWindowExW(0, L"EDIT", text.c_str(), WS_POPUP | ES_LEFT | ES_AUTOHSCROLL, 0, 0, kWidth,
                        kHeight, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!edit) return {};
    SendMessageW(edit, WM_SETFONT, reinterpret_cast<WPARAM>(bodyFont()), FALSE);
    Canvas canvas;
    std::vector<uint32_t> out;
    if (canvas.ready()) {
        SendMessageW(edit, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(canvas.dc()),
                     PRF_CLIENT | PRF_ERASEBKGND);
        out = canvas.pixels();
    }
    DestroyWindow(edit);
    return out;
}

struct EmojiCase {
    const wchar_t* text;
    const char* name;
};

// From the chat's everyday faces and gestures, the console's own buttons and
// marks, and each emoji block; one symbol inside the basic plane.
const EmojiCase kEmoji[] = {
    {L"\U0001F600", "grinning face"}, {L"\U0001F44D", "thumbs up"},
    {L"\U0001F389", "party popper"},  {L"\U0001F602", "tears of joy"},
    {L"\U0001F64F", "folded hands"},  {L"\U0001F5BC", "framed picture (picture button)"},
    {L"\U0001F3A4", "microphone"},    {L"\U0001F4CE", "paperclip (file button)"},
    {L"\U0001F399", "studio mic"},    {L"\U0001F515", "bell with slash (muted course)"},
    {L"\U0001F680", "rocket"},        {L"\U0001F914", "thinking face"},
    {L"\u2764", "heavy black heart"},
};

TEST(EmojiTextTest, MessageTextDrawsEachEmojiAsItsOwnGlyph) {
    const std::vector<uint32_t> missing = drawnAsMessage(kMissing);
    ASSERT_FALSE(missing.empty());
    std::vector<std::vector<uint32_t>> drawn;
    for (const EmojiCase& c : kEmoji) {
        SCOPED_TRACE(c.name);
        std::vector<uint32_t> pixels = drawnAsMessage(c.text);
        ASSERT_FALSE(pixels.empty());
        EXPECT_GT(inkOf(pixels), 20) << "drawn as nothing";
        EXPECT_TRUE(pixels != missing) << "drawn as the missing-glyph mark";
        for (std::size_t i = 0; i < drawn.size(); ++i)
            EXPECT_TRUE(pixels != drawn[i]) << "drawn like " << kEmoji[i].name;
        drawn.push_back(std::move(pixels));
    }
}

TEST(EmojiTextTest, EmojiAmongChineseTextTakeRoomAndInk) {
    // A message with emoji between words: wider and inkier than the same
    // words alone, by about an emoji's size each.
    const std::wstring words = L"收到今晚见";
    const std::wstring message = L"收到\U0001F44D今晚见\U0001F600";
    HDC dc = CreateCompatibleDC(nullptr);
    ASSERT_NE(dc, nullptr);
    SelectObject(dc, bodyFont());
    SIZE plain{}, withEmoji{}, one{};
    GetTextExtentPoint32W(dc, words.c_str(), static_cast<int>(words.size()), &plain);
    GetTextExtentPoint32W(dc, message.c_str(), static_cast<int>(message.size()), &withEmoji);
    GetTextExtentPoint32W(dc, L"\U0001F600", 2, &one);
    DeleteDC(dc);
    EXPECT_GT(one.cx, zel::windowScale(fontWindow())(8));
    EXPECT_GE(withEmoji.cx, plain.cx + 2 * zel::windowScale(fontWindow())(8));

    const int inkWords = inkOf(drawnAsMessage(words));
    EXPECT_GT(inkOf(drawnAsMessage(message)), inkWords + 40);
}

TEST(EmojiTextTest, EditBoxDrawsTypedEmoji) {
    const std::vector<uint32_t> missing = drawnInEditBox(kMissing);
    ASSERT_FALSE(missing.empty());
    for (const wchar_t* text : {L"\U0001F600", L"\U0001F44D"}) {
        SCOPED_TRACE(zel::toUtf8(text));
        const std::vector<uint32_t> pixels = drawnInEditBox(text);
        ASSERT_FALSE(pixels.empty());
        EXPECT_GT(inkOf(pixels), 20);
        EXPECT_TRUE(pixels != missing) << "drawn as the missing-glyph mark";
    }
}

} // namespace
