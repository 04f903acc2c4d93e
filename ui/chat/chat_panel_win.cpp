#include "ui/chat/chat_panel_win.h"

#include "core/json.h"
#include "core/text.h"
#include "net/api.h"
#include "ui/background_win.h"
#include "ui/chat/attachment_rules.h"
#include "ui/chat/attachments_win.h"
#include "ui/chat/chat_drafts.h"
#include "ui/chat/chat_records.h"
#include "ui/chat/chat_keys.h"
#include "ui/chat/chat_layout.h"
#include "ui/chat/chat_links.h"
#include "ui/chat/chat_state.h"
#include "ui/chat/chat_transfer.h"
#include "ui/chat/chat_transfer_win.h"
#include "ui/chat/text_flow.h"
#include "ui/chat/upload_stream.h"
#include "ui/command_answer.h"
#include "ui/accessible_win.h"
#include "ui/keyboard_win.h"
#include "ui/post_win.h"
#include "ui/scroll_bar_win.h"
#include "ui/view_window_win.h"
#include "ui/window_win.h"

#include <commctrl.h>
#include <imm.h>
#include <shellapi.h>
#include <windowsx.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

namespace zel {

namespace {

constexpr wchar_t kClassName[] = L"ZelChatPanel";
// The subclass is identified by procedure and id together, so removing it has to name the same
// pair.
constexpr UINT_PTR kInputSubclassId = 1;

// Bubble text is wrapped at words and, where a word is longer than a line, inside it.
constexpr UINT kBubbleTextFormat = DT_LEFT | DT_WORDBREAK | DT_EDITCONTROL | DT_NOPREFIX;

struct DcDeleter {
    void operator()(HDC dc) const {
        if (dc) DeleteDC(dc);
    }
};
using UniqueDc = std::unique_ptr<std::remove_pointer_t<HDC>, DcDeleter>;
using UniqueFont = std::unique_ptr<std::remove_pointer_t<HFONT>, GdiObjectDeleter>;

struct ChatPanelState;

// How a message's text is laid out for drawing its links and finding them
// under the pointer, once it has been asked for.
struct LinkFlow {
    bool laidOut = false;
    std::optional<TextFlow> lines; // none when the text holds no link
};

// The history as a screen reader sees it: a list of the messages, each read
// as its sender, time and text; the keyboard's message focused.
class ChatHistoryAccess final : public AccessibleView {
  public:
    // Only stores the reference: the view is itself a member of the state, which is still being
    // constructed at this point.
    explicit ChatHistoryAccess(ChatPanelState& st) : st_(st) {}
    std::wstring viewName() const override { return L"聊天记录"; }
    long viewRole() const override { return ROLE_SYSTEM_LIST; }
    long itemRole() const override { return ROLE_SYSTEM_LISTITEM; }
    int itemCount() const override;
    std::wstring itemName(int index) const override;
    bool itemRect(int index, RECT& client) const override;
    // The list has no selection apart from the keyboard's message, so both questions get the same
    // answer.
    int selectedItem() const override { return focusedItem(); }
    int focusedItem() const override;
    void selectItem(int index) override;

  private:
    ChatPanelState& st_;
};

struct ChatPanelState final : ViewWindow {
    ChatConversation conversation;
    ChatDrafts drafts; // what was typed for the conversations not on show
    ChatListLayout list;
    ChatPanelLayout layout;
    HWND input = nullptr, send = nullptr, block = nullptr, picture = nullptr, microphone = nullptr,
         file = nullptr, voiceClip = nullptr, scrollBar = nullptr;
    UniqueBrush fieldBrush = solidBrush(kColorField);
    UniqueDc measureDc;  // holds the body font for measuring bubble text
    UniqueFont linkFont; // the body font underlined, for links
    int lineHeight = 1;  // of a line of bubble text
    // Per message, laid out when first drawn or pointed at; dropped whenever
    // the list is laid out again.
    std::vector<LinkFlow> linkFlows;
    std::vector<UploadProgressEntry> uploads;
    int nextUploadId = 1;
    bool composing = false; // an input method is composing in the input box
    int current = -1;       // the message the keyboard is on in the history
    ChatHistoryAccess access{*this};

    ~ChatPanelState() override;
    void onCreate() override;
    void onScaleChanged() override;
    AccessibleView* accessible() override { return &access; }
    void onFocus(bool gained) override;
    void onDestroy() override;
    bool onMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;
};

ChatPanelState* stateOf(HWND panel) {
    return viewOf<ChatPanelState>(panel);
}

CharWidth charWidths(HDC dc) {
    return [dc](std::wstring_view c) {
        SIZE size{};
        GetTextExtentPoint32W(dc, c.data(), static_cast<int>(c.size()), &size);
        return static_cast<int>(size.cx);
    };
}

// A text with links is laid out line by line here, so that its links can be
// drawn in their colour and found under the pointer; any other text the
// system wraps as it draws it.
MeasureText measurer(ChatPanelState& st) {
    HDC dc = st.measureDc.get();
    const int lineHeight = st.lineHeight;
    return [dc, lineHeight](std::wstring_view text, int wrapWidth) {
        const std::vector<LinkSpan> links = findLinks(text);
        if (!links.empty()) {
            const TextFlow flow = flowText(text, wrapWidth, links, charWidths(dc));
            return TextExtent{std::min(flow.width, wrapWidth), flow.lineCount * lineHeight};
        }
        RECT r{0, 0, wrapWidth, 0};
        DrawTextW(dc, text.data(), static_cast<int>(text.size()), &r,
                  kBubbleTextFormat | DT_CALCRECT);
        return TextExtent{std::min<int>(r.right - r.left, wrapWidth), r.bottom - r.top};
    };
}

int barWidth(int dpi) {
    return scrollBarWidth(Scale{dpi});
}

// The list's scroll bar control stays in place, disabled while everything fits.
ScrollBarHost scrollBarOf(const ChatPanelState& st) {
    return {st.scrollBar, SB_CTL, true};
}

// Copies the model's range and offset to the control. The model is the one that counts, so this
// has to follow a change to it.
void updateScrollBar(ChatPanelState& st) {
    showScrollModel(scrollBarOf(st), st.list.scroll);
}

RECT toRect(const Rect& r) {
    return RECT{r.x, r.y, r.x + r.width, r.y + r.height};
}

// No erase is requested: paint fills the background itself, and WM_ERASEBKGND does nothing.
void invalidateList(ChatPanelState& st) {
    RECT r = toRect(st.layout.list);
    InvalidateRect(st.window, &r, FALSE);
}

void invalidateHeader(ChatPanelState& st) {
    RECT r = toRect(st.layout.header);
    InvalidateRect(st.window, &r, FALSE);
}

void messagesReplaced(ChatPanelState& st) {
    st.current = -1;
    st.linkFlows.clear();
    chatLayoutReset(st.list, st.conversation.messages, measurer(st));
    updateScrollBar(st);
    invalidateList(st);
}

void updateBlockButton(ChatPanelState& st) {
    const BlockButtonView view = blockButtonView(st.conversation);
    SetWindowTextW(st.block, view.label.c_str());
    ShowWindow(st.block, view.visible ? SW_SHOW : SW_HIDE);
    InvalidateRect(st.block, nullptr, TRUE);
}

void relayout(ChatPanelState& st) {
    RECT rc;
    GetClientRect(st.window, &rc);
    const int dpi = windowDpi(st.window);
    st.linkFlows.clear();
    st.layout = chatPanelLayout(rc.right, rc.bottom, dpi, barWidth(dpi));
    placeWindow(st.block, st.layout.block);
    placeWindow(st.picture, st.layout.picture);
    placeWindow(st.microphone, st.layout.microphone);
    placeWindow(st.file, st.layout.file);
    placeWindow(st.voiceClip, st.layout.voiceClip);
    placeWindow(st.input, st.layout.input);
    placeWindow(st.send, st.layout.send);
    placeWindow(st.scrollBar, st.layout.scrollBar);
    chatLayoutSetView(st.list, st.conversation.messages, rc.right, rc.bottom, dpi, barWidth(dpi),
                      measurer(st));
    updateScrollBar(st);
}

// ---- painting ----------------------------------------------------------------

void drawLine(HDC dc, const std::wstring& text, const Rect& box, HFONT font, Rgb color,
              UINT format) {
    if (text.empty()) return;
    RECT r = toRect(box);
    // The font and colour stay selected afterwards. paintMessages undoes them with RestoreDC, and
    // paint puts the first font back before the DC is deleted.
    SelectObject(dc, font);
    SetTextColor(dc, colorOf(color));
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, format);
}

// The body font of the panel's scale for measuring, its line height, and the
// same font underlined for links: at creation and whenever the scale changes.
void useBodyFont(ChatPanelState& st) {
    HFONT body = bodyFont(st.window);
    SelectObject(st.measureDc.get(), body);
    TEXTMETRICW metrics{};
    if (GetTextMetricsW(st.measureDc.get(), &metrics))
        st.lineHeight = std::max<int>(1, metrics.tmHeight);
    LOGFONTW font{};
    GetObjectW(body, sizeof font, &font);
    font.lfUnderline = TRUE;
    st.linkFont.reset(CreateFontIndirectW(&font));
}

// The lines message `i` is drawn in when its text holds links, else null.
const TextFlow* linkFlowOf(ChatPanelState& st, std::size_t i) {
    if (i >= st.conversation.messages.size()) return nullptr;
    if (st.linkFlows.size() <= i) st.linkFlows.resize(st.conversation.messages.size());
    LinkFlow& flow = st.linkFlows[i];
    if (!flow.laidOut) {
        flow.laidOut = true;
        const std::wstring& text = st.conversation.messages[i].displayText;
        const std::vector<LinkSpan> links = findLinks(text);
        if (!links.empty())
            flow.lines = flowText(text, chatWrapWidth(st.list.width, st.list.dpi), links,
                                  charWidths(st.measureDc.get()));
    }
    return flow.lines ? &*flow.lines : nullptr;
}

// A bubble's text; its links in the accent colour, underlined (in the text
// colour on the user's own bubbles, which are the accent colour).
void drawMessageText(HDC dc, ChatPanelState& st, std::size_t i, const Rect& box) {
    const ChatMessage& m = st.conversation.messages[i];
    const TextFlow* flow = linkFlowOf(st, i);
    if (!flow) {
        drawLine(dc, m.displayText, box, bodyFont(st.window), kColorText, kBubbleTextFormat);
        return;
    }
    const Rgb linkColour = m.mine ? kColorText : kColorAccent;
    for (const FlowRun& run : flow->runs) {
        const bool link = run.link >= 0;
        SelectObject(dc, link ? st.linkFont.get() : bodyFont(st.window));
        SetTextColor(dc, colorOf(link ? linkColour : kColorText));
        TextOutW(dc, box.x + run.x, box.y + run.line * st.lineHeight,
                 m.displayText.data() + run.start, static_cast<int>(run.length));
    }
}

void paintMessages(HDC dc, ChatPanelState& st) {
    const Scale s = windowScale(st.window);
    const HFONT small = smallFont(st.window);
    const Rect& area = st.layout.list;
    const int saved = SaveDC(dc);
    IntersectClipRect(dc, area.x, area.y, area.x + st.list.width, area.y + area.height);
    SetBkMode(dc, TRANSPARENT);
    const std::vector<ChatMessage>& messages = st.conversation.messages;
    const ChatVisibleRange range = chatVisibleRange(st.list);
    for (std::size_t i = range.first; i < range.last && i < messages.size(); ++i) {
        const ChatMessage& m = messages[i];
        const ChatItemGeometry g = chatItemGeometry(st.list, m, i);
        if (g.hasHeader)
            drawLine(dc, chatHeaderLine(m), g.header, small, kColorTextMuted,
                     DT_LEFT | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
        fillRect(dc, g.bubble, m.mine ? kColorAccent : kColorField);
        drawMessageText(dc, st, i, g.text);
        drawLine(dc, m.timeText, g.time, small, kColorTextMuted,
                 DT_LEFT | DT_SINGLELINE | DT_NOPREFIX);
    }
    // The history's focus mark: around the keyboard's message, or around the
    // list while no message is chosen.
    if (GetFocus() == st.window && keyboardCuesShown(st.window)) {
        const int n = static_cast<int>(messages.size());
        if (st.current >= 0 && st.current < n) {
            const std::size_t i = static_cast<std::size_t>(st.current);
            const Rect b = chatItemGeometry(st.list, messages[i], i).bubble;
            const int pad = s(3);
            drawFocusMark(dc, Rect{b.x - pad, b.y - pad, b.width + 2 * pad, b.height + 2 * pad},
                          kColorBackground, s);
        } else {
            drawFocusMark(dc, Rect{area.x, area.y, st.list.width, area.height}, kColorBackground,
                          s);
        }
    }
    RestoreDC(dc, saved);
}

void paintUploads(HDC dc, ChatPanelState& st) {
    const std::wstring line = uploadProgressLine(st.uploads);
    if (line.empty()) return;
    const Scale s = windowScale(st.window);
    const Rect& header = st.layout.header;
    Rect box{s(12), header.y, std::max(0, st.layout.block.x - s(8) - s(12)), header.height};
    SetBkMode(dc, TRANSPARENT);
    drawLine(dc, line, box, smallFont(st.window), kColorTextMuted,
             DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
}

void paint(ChatPanelState& st) {
    PAINTSTRUCT ps;
    HDC target = BeginPaint(st.window, &ps);
    RECT rc;
    GetClientRect(st.window, &rc);
    const int w = std::max(1L, rc.right), h = std::max(1L, rc.bottom);

    // Drawn off screen first, so the list never flickers while it scrolls.
    HDC dc = CreateCompatibleDC(target);
    HBITMAP bitmap = CreateCompatibleBitmap(target, w, h);
    HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
    HGDIOBJ oldFont = SelectObject(dc, bodyFont(st.window));
    // Only the invalid part needs drawing; the rest of the bitmap is not copied.
    IntersectClipRect(dc, ps.rcPaint.left, ps.rcPaint.top, ps.rcPaint.right, ps.rcPaint.bottom);

    fillRect(dc, rc, kColorBackground);
    fillRect(dc, st.layout.header, kColorBar);
    fillRect(dc, st.layout.bottom, kColorBar);
    paintMessages(dc, st);
    paintUploads(dc, st);

    BitBlt(target, ps.rcPaint.left, ps.rcPaint.top, ps.rcPaint.right - ps.rcPaint.left,
           ps.rcPaint.bottom - ps.rcPaint.top, dc, ps.rcPaint.left, ps.rcPaint.top, SRCCOPY);
    SelectObject(dc, oldFont);
    SelectObject(dc, oldBitmap);
    DeleteObject(bitmap);
    DeleteDC(dc);
    EndPaint(st.window, &ps);
}

void paintButton(ChatPanelState& st, const DRAWITEMSTRUCT& item) {
    Rgb fill = kColorField;
    if (item.CtlID == kChatSendButton) fill = kColorAccent;
    if (item.CtlID == kChatBlockButton && blockButtonView(st.conversation).alert)
        fill = kColorAlert;
    paintOwnerButton(item, fill);
}

// ---- scrolling ------------------------------------------------------------------

void scrolled(ChatPanelState& st, bool changed) {
    // A scroll message that moved nothing, such as a wheel turn at the end of the list, costs no
    // repaint.
    if (!changed) return;
    updateScrollBar(st);
    invalidateList(st);
}

// ---- messages and links under the pointer ---------------------------------------

// The message whose bubble holds a client point, or -1.
int messageAt(const ChatPanelState& st, POINT p) {
    const Rect& area = st.layout.list;
    if (p.y < area.y || p.y >= area.y + area.height || p.x < 0 || p.x >= st.list.width) return -1;
    const std::vector<ChatMessage>& messages = st.conversation.messages;
    const ChatVisibleRange range = chatVisibleRange(st.list);
    for (std::size_t i = range.first; i < range.last && i < messages.size(); ++i) {
        const Rect b = chatItemGeometry(st.list, messages[i], i).bubble;
        if (p.x >= b.x && p.x < b.x + b.width && p.y >= b.y && p.y < b.y + b.height)
            return static_cast<int>(i);
    }
    return -1;
}

struct LinkHit {
    int message = -1; // the message pressed, -1 for none
    int link = -1;    // the link of its text under the point, -1 for none
    std::wstring url;
};

LinkHit linkAtPoint(ChatPanelState& st, POINT p) {
    LinkHit hit;
    hit.message = messageAt(st, p);
    if (hit.message < 0) return hit;
    const std::size_t i = static_cast<std::size_t>(hit.message);
    const TextFlow* flow = linkFlowOf(st, i);
    if (!flow) return hit;
    const ChatMessage& m = st.conversation.messages[i];
    const Rect text = chatItemGeometry(st.list, m, i).text;
    hit.link = linkAt(*flow, p.x - text.x, p.y - text.y, st.lineHeight);
    if (hit.link >= 0) hit.url = chatChosenLink(m.displayText, hit.link);
    return hit;
}

// The message's menu at a screen point: 复制, and 复制链接 when it holds a
// link (the one pressed, else its first).
void showMessageMenu(HWND panel, const ChatMessage& m, int pressedLink, POINT screen) {
    HMENU menu = CreatePopupMenu();
    if (!menu) return;
    for (const ChatMenuEntry& e : chatMessageMenu(m))
        AppendMenuW(menu, MF_STRING, static_cast<UINT_PTR>(e.command), e.label.c_str());
    const int command =
        static_cast<int>(TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY,
                                        screen.x, screen.y, 0, panel, nullptr));
    DestroyMenu(menu);
    if (!IsWindow(panel)) return;
    if (command == kChatCopyCommand) copyTextToClipboard(panel, chatCopyText(m));
    if (command == kChatCopyLinkCommand)
        copyTextToClipboard(panel, chatChosenLink(m.displayText, pressedLink));
}

// A right press on a message.
void onRightPress(ChatPanelState& st, POINT client) {
    const LinkHit hit = linkAtPoint(st, client);
    if (hit.message < 0) return;
    const ChatMessage m = st.conversation.messages[static_cast<std::size_t>(hit.message)];
    POINT screen = client;
    ClientToScreen(st.window, &screen);
    showMessageMenu(st.window, m, hit.link, screen);
}

// ---- the history from the keyboard ------------------------------------------------

const ChatMessage* currentMessage(const ChatPanelState& st) {
    const std::vector<ChatMessage>& messages = st.conversation.messages;
    if (st.current < 0 || st.current >= static_cast<int>(messages.size())) return nullptr;
    return &messages[static_cast<std::size_t>(st.current)];
}

// Ctrl+C copies the keyboard's message, Enter opens its (first) link, the
// menu key or Shift+F10 opens its menu under its bubble.
bool onMessageKey(ChatPanelState& st, WPARAM key) {
    const ChatMessage* m = currentMessage(st);
    const bool ctrl = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
    if (key == 'C' && ctrl) {
        if (m) copyTextToClipboard(st.window, chatCopyText(*m));
        return true;
    }
    if (key == VK_RETURN) {
        if (m) openChatLink(st.window, chatChosenLink(m->displayText, -1));
        return true;
    }
    if (key == VK_APPS) {
        if (!m) return true;
        const std::size_t i = static_cast<std::size_t>(st.current);
        const Rect b = chatItemGeometry(st.list, *m, i).bubble;
        POINT screen{b.x, b.y + b.height};
        ClientToScreen(st.window, &screen);
        const ChatMessage copy = *m;
        showMessageMenu(st.window, copy, -1, screen);
        return true;
    }
    return false;
}

// Page Up, Page Down, Home, End and the arrows move through the history while
// it has the focus; Ctrl+End goes to the newest message and follows again.
bool onHistoryKey(ChatPanelState& st, WPARAM key) {
    ListKey move;
    // False lets the caller pass keys that do not move through the list to the default handling.
    if (!listKeyOf(key, move)) return false;
    const int before = st.list.scroll.offset;
    const int was = st.current;
    st.current = chatHistoryKey(st.list, st.current, move);
    if (st.list.scroll.offset != before) updateScrollBar(st);
    // Redrawn even without scrolling, because the focus mark may have moved to another message.
    invalidateList(st);
    if (st.current != was) {
        announceFocus(st.window, st.current);
        announceSelection(st.window, st.current);
    }
    return true;
}

int ChatHistoryAccess::itemCount() const {
    return static_cast<int>(st_.conversation.messages.size());
}

// index has to be below itemCount(); it goes straight into the vector.
std::wstring ChatHistoryAccess::itemName(int index) const {
    return chatAccessibleName(st_.conversation.messages[static_cast<std::size_t>(index)]);
}

// Gives one rectangle around sender line, bubble and time, in client coordinates, which may lie
// outside the visible list. A message that is not measured yet has no rectangle; a negative index
// becomes a huge unsigned one and fails the same test.
bool ChatHistoryAccess::itemRect(int index, RECT& client) const {
    const std::size_t i = static_cast<std::size_t>(index);
    if (i >= st_.list.extents.size()) return false;
    const ChatItemGeometry g = chatItemGeometry(st_.list, st_.conversation.messages[i], i);
    const int top = g.hasHeader ? g.header.y : g.bubble.y;
    client = RECT{g.bubble.x, top, g.bubble.x + g.bubble.width, g.time.y + g.time.height};
    if (g.hasHeader) client.left = std::min(client.left, static_cast<LONG>(g.header.x));
    return true;
}

// Reports -1 if the stored index is beyond the end of the list.
int ChatHistoryAccess::focusedItem() const {
    return st_.current < itemCount() ? st_.current : -1;
}

// Makes a message current on behalf of a screen reader and scrolls it into view. The focus is
// announced only when the panel really has it, so choosing an item does not claim focus held by
// another control.
void ChatHistoryAccess::selectItem(int index) {
    const ChatSpan span = chatMessageSpan(st_.list, static_cast<std::size_t>(index));
    st_.current = index;
    if (scrollToShow(st_.list.scroll, span.top, span.height)) updateScrollBar(st_);
    invalidateList(st_);
    if (GetFocus() == st_.window) announceFocus(st_.window, index);
}

void sendText(ChatPanelState& st);

// ---- drafts ---------------------------------------------------------------------------

ChatDraft draftInBox(const ChatPanelState& st) {
    DWORD start = 0, end = 0;
    SendMessageW(st.input, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                 reinterpret_cast<LPARAM>(&end));
    return {windowText(st.input), start, end};
}

void showDraftInBox(ChatPanelState& st, const ChatDraft& d) {
    SetWindowTextW(st.input, d.text.c_str());
    SendMessageW(st.input, EM_SETSEL, d.selectionStart, d.selectionEnd);
    SendMessageW(st.input, EM_SCROLLCARET, 0, 0);
}

// Before another conversation opens: the box's text goes with the one on show.
void putDraftAside(ChatPanelState& st) {
    st.drafts.keep(chatConversationKey(chatTarget(st.conversation)), draftInBox(st));
}

// After a conversation opened: what was typed for it comes back.
void bringDraftBack(ChatPanelState& st) {
    showDraftInBox(st, st.drafts.draftOf(chatConversationKey(chatTarget(st.conversation))));
}

// The high bit of GetKeyState means pressed; the low bit is the toggle state and has to be masked
// out.
bool keyDown(int key) {
    return (GetKeyState(key) & 0x8000) != 0;
}

// The length of what the input method is composing in the box; nothing
// when the box has no input context.
std::optional<long> compositionLength(HWND edit) {
    HIMC context = ImmGetContext(edit);
    if (!context) return std::nullopt;
    const LONG length = ImmGetCompositionStringW(context, GCS_COMPSTR, nullptr, 0);
    // Released before the result is looked at, so both ways out give the context back.
    ImmReleaseContext(edit, context);
    if (length < 0) return std::nullopt; // IMM_ERROR_NODATA, IMM_ERROR_GENERAL
    return length;
}

// The input box keeps the wheel only while the pointer is over it; elsewhere
// (over the messages) the wheel scrolls the list even though the box has the focus.
// Enter sends as the send button does; Ctrl+Enter and Shift+Enter break the
// line; an input method's Enter stays the input method's.
LRESULT CALLBACK inputProc(HWND edit, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR) {
    ChatPanelState* st = stateOf(GetParent(edit));
    switch (msg) {
    case WM_MOUSEWHEEL: {
        POINT at{static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp))};
        if (WindowFromPoint(at) != edit) return SendMessageW(GetParent(edit), msg, wp, lp);
        break;
    }
    case WM_PASTE:
        // A picture or files on the clipboard are offered for sending; text pastes as ever.
        if (st && pasteIntoChat(st->window)) return 0;
        break;
    case WM_DROPFILES:
        return SendMessageW(GetParent(edit), msg, wp, lp);
    case WM_IME_STARTCOMPOSITION:
        if (st) st->composing = true;
        break;
    case WM_IME_ENDCOMPOSITION:
        if (st) st->composing = false;
        break;
    case WM_CHAR:
        if (st && (wp == L'\r' || wp == L'\n')) {
            // Ctrl+Enter arrives as a line feed, Enter and Shift+Enter as a return.
            const bool ctrl = wp == L'\n' || keyDown(VK_CONTROL);
            const bool composing = imeComposing(st->composing, compositionLength(edit));
            switch (enterKeyAction(ctrl, keyDown(VK_SHIFT), composing)) {
            case EnterKey::Send:
                sendText(*st);
                return 0;
            case EnterKey::LineBreak:
                SendMessageW(edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(L"\r\n"));
                return 0;
            case EnterKey::LeaveToInput:
                break;
            }
        }
        break;
    default:
        break;
    }
    return DefSubclassProc(edit, msg, wp, lp);
}

// ---- requests ---------------------------------------------------------------------

void startHistory(HWND panel, const ChatTarget& target) {
    runBackground(panel, target, [](HWND window, const ChatTarget& asked) {
        ChatHistoryResult result;
        // The target travels with the result, because the user may have opened another
        // conversation by the time it arrives; applyHistory gets it to compare.
        result.asked = asked;
        // The name is read once and used for the whole reply, so one list is not split between two
        // identities.
        result.messages = parseChatHistory(apiGet(chatHistoryPath(asked)), requestIdentity().name);
        post<MsgChatHistory>(window, 0, std::move(result));
    });
}

void startBlockStatus(HWND panel, const ChatConversation& c) {
    // Outside the conversations where blocking applies, no request is started.
    if (!blockActionsEnabled(c)) return;
    runBackground(panel, c.peer, [](HWND window, const std::string& peer) {
        BlockStatusResult result;
        result.peer = peer;
        result.status = parseBlockStatus(apiGet(blockStatusPath(peer)));
        post<MsgChatBlockStatus>(window, 0, std::move(result));
    });
}

void toggleBlock(HWND panel, const ChatConversation& c) {
    if (!blockActionsEnabled(c)) return;
    struct Capture {
        std::string peer;
        bool blockedByMe;
    };
    runBackground(panel, Capture{c.peer, c.blockedByMe}, [](HWND window, const Capture& cap) {
        const ChatRequest request = blockToggleRequest(cap.blockedByMe, cap.peer);
        BlockToggleResult result;
        result.peer = cap.peer;
        result.newState = !cap.blockedByMe;
        // Only the server's confirmation changes the button.
        const CommandAnswer answer = readCommandAnswer(userPostResult(request.path, request.body));
        if (answer.loginEnds) return; // the end of the login says it
        result.error = answer.done ? std::string() : answer.text;
        post<MsgChatBlockToggled>(window, 0, std::move(result));
    });
}

void onSendFailed(ChatPanelState& st, const ChatSendFailure& f);

void sendText(ChatPanelState& st) {
    const std::wstring typed = windowText(st.input);
    std::optional<ChatRequest> request = sendTextRequest(st.conversation, typed);
    if (!request) return; // an empty box sends nothing and keeps its content
    SetWindowTextW(st.input, L"");
    // A message that went out shows when the server's event comes back; one
    // that did not comes back to the draft of the conversation it was
    // written for, with the reason.
    struct Capture {
        ChatRequest request;
        ChatSendFailure failure; // its notice filled in when the send fails
    };
    const ChatTarget target = chatTarget(st.conversation);
    ChatSendFailure failure{
        {}, typed, target, chatConversationTitle(target, st.conversation.roomTitle)};
    const bool started = runBackground(
        st.window, Capture{std::move(*request), failure},
        [](HWND w, const Capture& c) {
            const std::string notice =
                messageSendNotice(userPostResult(c.request.path, c.request.body));
            if (notice.empty()) return;
            ChatSendFailure f = c.failure;
            f.notice = toWide(notice);
            post<MsgChatSendFailed>(w, 0, std::move(f));
        },
        [](HWND w, const Capture& c) {
            ChatSendFailure f = c.failure;
            f.notice = toWide(kSendNotStartedText);
            post<MsgChatSendFailed>(w, 0, std::move(f));
        });
    if (!started) {
        failure.notice = toWide(kSendNotStartedText);
        onSendFailed(st, failure);
    }
}

// ---- results ------------------------------------------------------------------------

void onSendFailed(ChatPanelState& st, const ChatSendFailure& f) {
    // The user's text is not lost: it goes back to the draft of the
    // conversation it was written for, which may no longer be the one on show.
    const std::string key = chatConversationKey(f.target);
    const bool open = key == chatConversationKey(chatTarget(st.conversation));
    if (open)
        showDraftInBox(st, draftWithFailedText(draftInBox(st), f.boxText));
    else
        st.drafts.keep(key, draftWithFailedText(st.drafts.draftOf(key), f.boxText));
    showNotice(st.window, failedSendNotice(f.notice, open, f.title));
}

void onHistory(ChatPanelState& st, ChatHistoryResult r) {
    // A reply that applyHistory turns down leaves the list, the scroll position and the current
    // message as they are.
    if (applyHistory(st.conversation, r.asked, std::move(r.messages))) messagesReplaced(st);
}

// The message goes into the conversation first, since chatLayoutAppend recognises a single new one
// by the vector being one longer than its extents. No conversation is compared here, so the caller
// of appendMessage has to pass only messages of the open one.
void onAppend(ChatPanelState& st, const std::string& json) {
    st.conversation.messages.push_back(parseChatMessage(json));
    chatLayoutAppend(st.list, st.conversation.messages, measurer(st));
    updateScrollBar(st);
    invalidateList(st);
}

void onBlockStatus(ChatPanelState& st, const BlockStatusResult& r) {
    if (applyBlockStatus(st.conversation, r.peer, r.status)) updateBlockButton(st);
}

// A notice ends the handling and leaves the button alone. Otherwise the button follows the new
// state if it was applied, and the server may be asked for the status again.
void onBlockToggled(ChatPanelState& st, const BlockToggleResult& r) {
    const BlockToggleOutcome outcome =
        applyBlockToggle(st.conversation, r.peer, r.newState, r.error);
    if (!outcome.notice.empty()) {
        showNotice(st.window, outcome.notice);
        return;
    }
    if (outcome.applied) updateBlockButton(st);
    if (outcome.refreshStatus) startBlockStatus(st.window, st.conversation);
}

void onUploadProgress(ChatPanelState& st, int id, int percent) {
    // The progress line is drawn in the header, so the message list need not be repainted.
    if (applyUploadProgress(st.uploads, id, percent)) invalidateHeader(st);
}

void onCommand(ChatPanelState& st, int id) {
    switch (id) {
    case kChatSendButton:
        sendText(st);
        break;
    case kChatBlockButton:
        toggleBlock(st.window, st.conversation);
        break;
    case kChatPictureButton:
        sendPicture(st.window);
        break;
    case kChatFileButton:
        sendFile(st.window);
        break;
    case kChatVoiceClipButton:
        submitVoiceClip(st.window);
        break;
    case kChatMicrophoneButton:
        MessageBoxW(st.window, kMicrophoneNotice, kMicrophoneCaption, MB_OK | MB_ICONINFORMATION);
        break;
    default:
        break;
    }
}

// ---- window ---------------------------------------------------------------------------

HWND makeChild(HWND parent, DWORD exStyle, const wchar_t* cls, const wchar_t* text, DWORD style,
               int id) {
    HWND child = CreateWindowExW(exStyle, cls, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0,
                                 parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                 GetModuleHandleW(nullptr), nullptr);
    SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(bodyFont(parent)), FALSE);
    return child;
}

void createChildren(ChatPanelState& st) {
    HWND w = st.window;
    // Every control is a Tab stop; Tab walks them in reading order (ui/keyboard_win.h).
    constexpr DWORD kButton = BS_OWNERDRAW | WS_TABSTOP;
    st.input =
        makeChild(w, WS_EX_CLIENTEDGE, L"EDIT", L"",
                  ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN | WS_TABSTOP, kChatInputEdit);
    SetWindowSubclass(st.input, inputProc, kInputSubclassId, 0);
    st.send = makeChild(w, 0, L"BUTTON", L"发送", kButton, kChatSendButton);
    st.block = makeChild(w, 0, L"BUTTON", L"拉黑", kButton, kChatBlockButton);
    st.picture = makeChild(w, 0, L"BUTTON", L"🖼", kButton, kChatPictureButton);
    st.microphone = makeChild(w, 0, L"BUTTON", L"🎤", kButton, kChatMicrophoneButton);
    st.file = makeChild(w, 0, L"BUTTON", L"📎", kButton, kChatFileButton);
    st.voiceClip = makeChild(w, 0, L"BUTTON", L"🎙", kButton, kChatVoiceClipButton);
    // The console's bar, kept (without a thumb) while everything fits.
    st.scrollBar = createScrollBar(w, kChatScrollBar);
    ShowWindow(st.scrollBar, SW_SHOWNA);
    st.measureDc.reset(CreateCompatibleDC(nullptr));
    useBodyFont(st);
    updateBlockButton(st);
}

ChatPanelState::~ChatPanelState() {
    if (input) RemoveWindowSubclass(input, inputProc, kInputSubclassId);
}

void ChatPanelState::onCreate() {
    createChildren(*this);
    relayout(*this);
    acceptFileDrops(window, input);
}

void ChatPanelState::onScaleChanged() {
    // Bubbles are measured again with the font of the new scale.
    useBodyFont(*this);
    relayout(*this);
    InvalidateRect(window, nullptr, FALSE);
}

void ChatPanelState::onFocus(bool gained) {
    invalidateList(*this);
    if (gained) announceFocus(window, access.focusedItem());
}

void ChatPanelState::onDestroy() {
    stopFileDrops(window);
}

bool ChatPanelState::onMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
    HWND panel = window;
    ChatPanelState* st = this;
    if (msg == focusPlaceMessage() && lp) {
        // Tab reaches the history after the block button above it.
        const Rect& list = st->layout.list;
        *reinterpret_cast<RECT*>(lp) =
            RECT{list.x, list.y, list.x + list.width, list.y + list.height};
        result = TRUE;
        return true;
    }
    switch (msg) {
    case WM_SIZE:
        relayout(*st);
        InvalidateRect(panel, nullptr, FALSE);
        return true;
    case WM_ERASEBKGND:
        result = 1;
        return true;
    case WM_PAINT:
        paint(*st);
        return true;
    case WM_CTLCOLOREDIT: {
        if (reinterpret_cast<HWND>(lp) != st->input) return false;
        HDC dc = reinterpret_cast<HDC>(wp);
        SetTextColor(dc, colorOf(kColorText));
        SetBkColor(dc, colorOf(kColorField));
        result = reinterpret_cast<LRESULT>(st->fieldBrush.get());
        return true;
    }
    case WM_DRAWITEM:
        paintButton(*st, *reinterpret_cast<DRAWITEMSTRUCT*>(lp));
        result = TRUE;
        return true;
    case WM_COMMAND:
        if (HIWORD(wp) != BN_CLICKED) return false;
        onCommand(*st, LOWORD(wp));
        return true;
    case WM_VSCROLL:
        scrolled(*st, applyScrollBarMessage(scrollBarOf(*st), st->list.scroll, wp));
        return true;
    case WM_MOUSEWHEEL:
        scrolled(*st, applyWheelMessage(st->list.scroll, wp));
        return true;
    case MsgChatHistory::id:
        if (auto r = take<MsgChatHistory>(lp)) onHistory(*st, std::move(*r));
        return true;
    case MsgChatAppend::id:
        if (auto r = take<MsgChatAppend>(lp)) onAppend(*st, *r);
        return true;
    case MsgChatBlockStatus::id:
        if (auto r = take<MsgChatBlockStatus>(lp)) onBlockStatus(*st, *r);
        return true;
    case MsgChatBlockToggled::id:
        if (auto r = take<MsgChatBlockToggled>(lp)) onBlockToggled(*st, *r);
        return true;
    case MsgChatNotice::id:
        if (auto text = take<MsgChatNotice>(lp)) showNotice(panel, *text);
        return true;
    case MsgChatSendFailed::id:
        if (auto r = take<MsgChatSendFailed>(lp)) onSendFailed(*st, *r);
        return true;
    case MsgChatUploadProgress::id:
        onUploadProgress(*st, static_cast<int>(wp), static_cast<int>(lp));
        return true;
    case WM_GETDLGCODE:
        result = DLGC_WANTARROWS | DLGC_WANTCHARS;
        return true;
    case WM_KEYDOWN:
        return onHistoryKey(*st, wp) || onMessageKey(*st, wp);
    case WM_SYSKEYDOWN:
        // Shift+F10 is the menu key's other half.
        if (wp == VK_F10 && (GetKeyState(VK_SHIFT) & 0x8000)) {
            onMessageKey(*st, VK_APPS);
            return true;
        }
        return false;
    case WM_KEYUP:
        return wp == VK_APPS; // its menu opened on the way down
    case WM_CONTEXTMENU:
        return reinterpret_cast<HWND>(wp) == panel; // the right button and the keys did it
    case WM_RBUTTONUP:
        onRightPress(*st, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
        return true;
    case WM_LBUTTONDOWN: {
        const LinkHit hit = linkAtPoint(*st, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
        if (hit.link < 0) return false;
        openChatLink(panel, hit.url);
        return true;
    }
    case WM_SETCURSOR:
        if (reinterpret_cast<HWND>(wp) == panel && LOWORD(lp) == HTCLIENT) {
            POINT at{};
            GetCursorPos(&at);
            ScreenToClient(panel, &at);
            if (linkAtPoint(*st, at).link >= 0) {
                SetCursor(LoadCursorW(nullptr, IDC_HAND));
                result = TRUE;
                return true;
            }
        }
        return false;
    case WM_DROPFILES: {
        HDROP drop = reinterpret_cast<HDROP>(wp);
        const std::vector<std::wstring> paths = filesOfDrop(drop);
        DragFinish(drop);
        offerFilesToChat(panel, paths);
        return true;
    }
    case MsgChatOfferFiles::id:
        if (auto r = take<MsgChatOfferFiles>(lp)) offerFilesToChat(panel, r->paths);
        return true;
    default:
        return false;
    }
}

// Another conversation comes on show (`open` makes it the panel's): the
// box's text goes with the one before it and the new one's draft comes back;
// its block state (a private chat's), its messages and its history are read
// anew.
template <typename Open> void showConversation(HWND panel, const Open& open) {
    ChatPanelState* st = stateOf(panel);
    if (!st) return;
    putDraftAside(*st);
    open(st->conversation);
    bringDraftBack(*st);
    updateBlockButton(*st);
    startBlockStatus(panel, st->conversation);
    messagesReplaced(*st);
    startHistory(panel, chatTarget(st->conversation));
}

// The brush stays for the life of the class, which is the process's.
HBRUSH classBackground() {
    static UniqueBrush background = solidBrush(kColorBackground);
    return background.get();
}

} // namespace

HWND createChatPanel(HWND parent) {
    RECT rc;
    GetClientRect(parent, &rc);
    // The panel itself is the history's Tab stop.
    return createViewWindow(std::make_unique<ChatPanelState>(),
                            ViewClass{kClassName, nullptr, classBackground()}, parent,
                            WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_TABSTOP,
                            Rect{0, 0, rc.right, rc.bottom});
}

void openGroup(HWND panel) {
    showConversation(panel, [](ChatConversation& c) { openGroupIn(c); });
}

void openPrivate(HWND panel, const std::string& peer) {
    showConversation(panel, [&peer](ChatConversation& c) { openPrivateIn(c, peer); });
}

void openRoom(HWND panel, const std::string& roomId, const std::wstring& title) {
    showConversation(panel, [&](ChatConversation& c) { openRoomIn(c, roomId, title); });
}

// Asks again for the open conversation's history; an accepted reply replaces the whole list and
// moves the view to the newest message.
void loadHistory(HWND panel) {
    ChatPanelState* st = stateOf(panel);
    if (st) startHistory(panel, chatTarget(st->conversation));
}

// Posts a copy of the text, so the caller's buffer may go away at once and the parsing happens in
// the window procedure.
void appendMessage(HWND panel, std::string_view json) {
    post<MsgChatAppend>(panel, 0, std::string(json));
}

std::string currentPeer(HWND panel) {
    ChatPanelState* st = stateOf(panel);
    return st ? st->conversation.peer : std::string();
}

std::string currentRoomId(HWND panel) {
    ChatPanelState* st = stateOf(panel);
    return st ? st->conversation.roomId : std::string();
}

void refreshBlockStatus(HWND panel) {
    ChatPanelState* st = stateOf(panel);
    if (st) startBlockStatus(panel, st->conversation);
}

// Repaints only when the name is the open conversation's peer.
void repaintIfPeer(HWND panel, std::string_view name) {
    ChatPanelState* st = stateOf(panel);
    if (st && name == st->conversation.peer) InvalidateRect(panel, nullptr, FALSE);
}

// Without a panel this is a default target, whose kind is "group", so the result alone does not
// show that the panel was missing.
ChatTarget chatPanelTarget(HWND panel) {
    ChatPanelState* st = stateOf(panel);
    return st ? chatTarget(st->conversation) : ChatTarget{};
}

// Returns only when the user has closed the box. A background task uses postNotice, which leaves
// the box to the panel's window procedure.
void showNotice(HWND panel, const std::wstring& text) {
    MessageBoxW(panel, text.c_str(), kChatNoticeCaption, MB_OK | MB_ICONWARNING);
}

void postNotice(HWND panel, const std::string& utf8Text) {
    post<MsgChatNotice>(panel, 0, toWide(utf8Text));
}

// Adds an entry at 0 percent and returns the id that MsgChatUploadProgress has to carry in its
// first parameter. Ids count up and are not reused within a panel; 0 means there is no panel and
// nothing was added.
int beginUpload(HWND panel, const std::wstring& fileName) {
    ChatPanelState* st = stateOf(panel);
    if (!st) return 0;
    const int id = st->nextUploadId++;
    st->uploads.push_back({id, fileName, 0});
    invalidateHeader(*st);
    return id;
}

// Points into the panel's own state: it is valid until the window is destroyed, and the contents
// change as messages arrive, so it should not be kept.
const std::vector<ChatMessage>* chatPanelMessages(HWND panel) {
    ChatPanelState* st = stateOf(panel);
    return st ? &st->conversation.messages : nullptr;
}

bool chatPanelBlockedByMe(HWND panel) {
    ChatPanelState* st = stateOf(panel);
    return st && st->conversation.blockedByMe;
}

std::wstring chatPanelUploadLine(HWND panel) {
    ChatPanelState* st = stateOf(panel);
    return st ? uploadProgressLine(st->uploads) : std::wstring();
}

bool chatPanelLinkAt(HWND panel, POINT client, std::wstring* url) {
    ChatPanelState* st = stateOf(panel);
    if (!st) return false;
    const LinkHit hit = linkAtPoint(*st, client);
    if (url) *url = hit.url;
    return hit.link >= 0;
}

bool chatPanelBubble(HWND panel, std::size_t index, RECT& client) {
    ChatPanelState* st = stateOf(panel);
    if (!st || index >= st->conversation.messages.size() || index >= st->list.extents.size())
        return false;
    const Rect b = chatItemGeometry(st->list, st->conversation.messages[index], index).bubble;
    client = RECT{b.x, b.y, b.x + b.width, b.y + b.height};
    return true;
}

int chatPanelCurrent(HWND panel) {
    ChatPanelState* st = stateOf(panel);
    return st ? st->current : -1;
}

// Offset, largest offset and the half-open range of messages in view; zeros when there is no
// panel.
ChatPanelScroll chatPanelScroll(HWND panel) {
    ChatPanelState* st = stateOf(panel);
    if (!st) return {};
    const ChatVisibleRange range = chatVisibleRange(st->list);
    return {st->list.scroll.offset, scrollMax(st->list.scroll), range.first, range.last};
}

} // namespace zel
