// The main window's state, attached to the frame and touched on the UI
// thread only (the event thread reads `closing`), and what the shell and the
// features that act on the frame do to it: its views, the content on show,
// the header, the notice and the layout.
#pragma once

#include <windows.h>
#include <shellapi.h>

#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "ui/frame/message_balloons.h"
#include "ui/frame/sections.h"
#include "ui/frame/unread_counts.h"
#include "ui/frame/shell_parts_win.h"
#include "ui/list_row.h"
#include "ui/window_win.h"

namespace zel {

// Control ids of the main window's children.
enum MainControl : int {
    kMainMatchButton = 106,
    kMainTitleLabel = 1011,
    kMainSubtitleLabel = 1012,
    kMainNoticeLabel = 1013,
    kMainAccountLabel = 1014,
    kMainLogoutButton = 1015,
    kMainRefreshButton = 1016,
};

// What outlives a frame for the handlers that were inside a modal step (a
// message box, a menu, a dialog) when it was destroyed.
struct FrameLife {
    bool alive = true;           // false from the frame's destruction on
    bool loginForgotten = false; // this login's saved entry has been removed
};

struct FrameState {
    HWND frame = nullptr;
    bool administrator = false; // chosen once, from the Session at creation
    ShellParts parts;
    ContentViewFactory builtInViews; // the window's own views, asked before `parts`
    std::vector<SectionEntry> sections;
    int currentIndex = 0;
    std::string currentId = "group";
    HWND navigation = nullptr, titleLabel = nullptr, subtitleLabel = nullptr, noticeLabel = nullptr;
    HWND accountLabel = nullptr;
    HWND logoutButton = nullptr, matchButton = nullptr, refreshButton = nullptr;
    // Content views, made on first use and kept; the device view lives while it is open.
    std::map<SectionView, std::unique_ptr<ContentView>> views;
    HWND deviceRdpPanel = nullptr;
    std::vector<ListRow> contactRows;
    std::vector<ListRow> userRows;
    std::vector<ListRow> adminRows;
    bool matching = false;
    std::atomic<bool> closing{false};
    std::thread eventThread;
    NOTIFYICONDATAW trayIcon{};
    bool trayIconAdded = false;
    bool loginEnding = false; // the login is being ended; later requests to end it are ignored
    BalloonPace balloonPace;
    std::optional<MessageBalloon> balloonTarget; // what a click on the last message balloon opens
    UnreadCounts unread;                         // per conversation, for the login
    // Shows the counts again wherever they are drawn (set by the shell).
    void (*unreadChanged)(FrameState&) = nullptr;
    std::shared_ptr<FrameLife> life = std::make_shared<FrameLife>();
    UniqueBrush backgroundBrush = solidBrush(kColorBackground);
    UniqueBrush barBrush = solidBrush(kColorBar); // under the header band's labels
};

FrameState* frameStateOf(HWND frame);

// The view of a kind, or nullptr while it has not been made (user and
// administration lists share one list view).
ContentView* madeView(const FrameState& f, SectionView kind);
// The window of a view kind, or nullptr while it has not been made.
HWND viewWindow(const FrameState& f, SectionView kind);
inline HWND chatPanelOf(const FrameState& f) {
    return viewWindow(f, SectionView::GroupChat);
}
inline HWND listPanelOf(const FrameState& f) {
    return viewWindow(f, SectionView::UserList);
}

// Watches a frame across a modal step: after the step, frame() is the
// frame's state again, or nullptr when the frame was destroyed meanwhile.
class FrameWatch {
  public:
    explicit FrameWatch(FrameState& f) : frame_(f.frame), life_(f.life) {}
    FrameState* frame() const { return life_->alive ? frameStateOf(frame_) : nullptr; }
    FrameLife& life() const { return *life_; }

  private:
    HWND frame_;
    std::shared_ptr<FrameLife> life_;
};

// Removes the saved entry of the frame's login (once per login, however
// many ways the login ends at the same time).
void forgetLogin(FrameLife& life);

// A message box owned by the frame. Afterwards `f` is null when the frame
// was destroyed while the box was open (a ban, an expired login, the tray's
// quit): the caller must then stop.
int frameMessageBox(FrameState*& f, const std::wstring& text, const std::wstring& caption,
                    UINT flags);

// The view of `kind`, made on first use (nullptr when there is none).
ContentView* ensureView(FrameState& f, SectionView kind);
// Shows one content window and hides the others (and the notice).
void showContent(FrameState& f, HWND content);
void setHeader(FrameState& f, const std::wstring& title, const std::wstring& subtitle);
// The content area's notice for what has no view of its own.
void showNotice(FrameState& f, std::string_view title, std::string_view id);
bool chatPanelVisible(const FrameState& f);
// A conversation came on show: its unread count goes (and is no longer drawn).
void conversationShown(FrameState& f, const ChatTarget& conversation);
// Places the frame's children for its client size.
void layoutMainWindow(HWND frame);

} // namespace zel
