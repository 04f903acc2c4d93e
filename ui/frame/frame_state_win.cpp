#include "ui/frame/frame_state_win.h"

#include "core/settings_store.h"
#include "core/text.h"
#include "ui/chat/chat_drafts.h"
#include "ui/frame/frame_layout.h"
#include "ui/keyboard_win.h"

namespace zel {

namespace {

void showIf(HWND window, bool shown) {
    if (window) ShowWindow(window, shown ? SW_SHOW : SW_HIDE);
}

// User and administration lists share one list view.
SectionView storedKind(SectionView kind) {
    return kind == SectionView::AdminList ? SectionView::UserList : kind;
}

} // namespace

void conversationShown(FrameState& f, const ChatTarget& conversation) {
    if (f.unread.clear(chatConversationKey(conversation)) && f.unreadChanged) f.unreadChanged(f);
}

FrameState* frameStateOf(HWND frame) {
    return frame ? reinterpret_cast<FrameState*>(GetWindowLongPtrW(frame, GWLP_USERDATA)) : nullptr;
}

ContentView* madeView(const FrameState& f, SectionView kind) {
    auto it = f.views.find(storedKind(kind));
    // A kind that was asked for and has no view is stored as a null entry, which gives nullptr
    // here too.
    return it != f.views.end() ? it->second.get() : nullptr;
}

HWND viewWindow(const FrameState& f, SectionView kind) {
    ContentView* view = madeView(f, kind);
    return view ? view->window() : nullptr;
}

void forgetLogin(FrameLife& life) {
    // The flag lives in FrameLife rather than FrameState, so it can still be checked after the
    // frame has gone.
    if (life.loginForgotten) return;
    life.loginForgotten = true;
    forgetCurrentAccount();
}

int frameMessageBox(FrameState*& f, const std::wstring& text, const std::wstring& caption,
                    UINT flags) {
    if (!f) return 0;
    // The watch has to exist before the box opens: its share of FrameLife stays valid when the
    // FrameState does not.
    FrameWatch watch(*f);
    const int answer = MessageBoxW(f->frame, text.c_str(), caption.c_str(), flags);
    f = watch.frame();
    return answer;
}

ContentView* ensureView(FrameState& f, SectionView kind) {
    kind = storedKind(kind);
    auto it = f.views.find(kind);
    if (it != f.views.end()) return it->second.get();
    std::unique_ptr<ContentView> view = f.builtInViews ? f.builtInViews(f.frame, kind) : nullptr;
    if (!view && f.parts.makeView) view = f.parts.makeView(f.frame, kind);
    // Taken before the move below, which leaves `view` empty.
    ContentView* made = view.get();
    f.views.emplace(kind, std::move(view)); // a kind without a view is not asked again
    // The layout walks f.views, so it can place the new view only after the insertion.
    if (made) layoutMainWindow(f.frame);
    return made;
}

namespace {

// The keyboard stays in the content area when what it was in gives way to
// another view: it moves to the new view's first stop (the view itself when
// it is one: the list's rows, the chat history).
void keepFocusInContent(FrameState& f, HWND content, bool focusWasHidden) {
    // Nothing is done while the content is not really visible, which includes the case of a hidden
    // frame.
    if (!focusWasHidden || !content || !IsWindowVisible(content)) return;
    if (GetWindowLongW(content, GWL_STYLE) & WS_TABSTOP) {
        SetFocus(content);
        return;
    }
    for (HWND stop : tabStops(f.frame))
        if (IsChild(content, stop)) {
            SetFocus(stop);
            return;
        }
    // No tab stop lies in the new view, so the frame takes the keyboard instead of leaving it with
    // a hidden control.
    SetFocus(f.frame);
}

} // namespace

void showContent(FrameState& f, HWND content) {
    HWND focus = GetFocus();
    // Noted before anything is hidden and compared with the visibility afterwards. Header buttons
    // pass this test as well, but they stay visible, so the last line leaves the focus on them.
    const bool focusInContent = focus && focus != f.frame && IsChild(f.frame, focus) &&
                                !isWithin(f.navigation, focus) && !isWithin(content, focus);
    if (f.noticeLabel != content) showIf(f.noticeLabel, false);
    for (const auto& [kind, view] : f.views) {
        HWND w = view ? view->window() : nullptr;
        if (w && w != content) ShowWindow(w, SW_HIDE);
    }
    if (f.deviceRdpPanel && f.deviceRdpPanel != content) ShowWindow(f.deviceRdpPanel, SW_HIDE);
    if (content) ShowWindow(content, SW_SHOW);
    keepFocusInContent(f, content, focusInContent && !IsWindowVisible(focus));
}

void setHeader(FrameState& f, const std::wstring& title, const std::wstring& subtitle) {
    SetWindowTextW(f.titleLabel, title.c_str());
    SetWindowTextW(f.subtitleLabel, subtitle.c_str());
}

void showNotice(FrameState& f, std::string_view title, std::string_view id) {
    SetWindowTextW(f.noticeLabel, toWide(sectionNotice(title, id)).c_str());
    showContent(f, f.noticeLabel);
}

bool chatPanelVisible(const FrameState& f) {
    HWND chat = chatPanelOf(f);
    // IsWindowVisible also checks the parents, so a chat panel inside a hidden frame does not
    // count as visible.
    return chat && IsWindowVisible(chat);
}

void layoutMainWindow(HWND frame) {
    FrameState* f = frameStateOf(frame);
    if (!f) return;
    RECT client;
    GetClientRect(frame, &client);
    const FrameLayout l = frameLayout(client.right, client.bottom, windowScale(frame));
    placeWindow(f->navigation, l.navigation);
    placeWindow(f->titleLabel, l.title);
    placeWindow(f->subtitleLabel, l.subtitle);
    placeWindow(f->logoutButton, l.logout);
    placeWindow(f->refreshButton, l.refresh);
    placeWindow(f->matchButton, l.match);
    placeWindow(f->accountLabel, l.account);
    placeWindow(f->noticeLabel, l.content);
    for (const auto& [kind, view] : f->views)
        if (view) placeWindow(view->window(), l.content);
    placeWindow(f->deviceRdpPanel, l.content);
    InvalidateRect(frame, nullptr, TRUE);
}

} // namespace zel
