// The main window's state, attached to the frame and touched on the UI
// thread only (the event thread reads `closing`).
#pragma once

#include <windows.h>
#include <shellapi.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "ui/list_row.h"
#include "ui/main/sections.h"
#include "ui/window_win.h"

namespace zel {

struct FrameState {
    HWND frame = nullptr;
    bool administrator = false; // chosen once, from the Session at creation
    std::vector<SectionEntry> sections;
    int currentIndex = 0;
    HWND navigation = nullptr, titleLabel = nullptr, subtitleLabel = nullptr, noticeLabel = nullptr;
    // Content panels, created on first use; the device panel lives while it is open.
    HWND chatPanel = nullptr, listPanel = nullptr, localPanel = nullptr, modelPanel = nullptr,
         rdpPanel = nullptr, deviceRdpPanel = nullptr;
    HWND accountLabel = nullptr;
    std::string currentId = "group";
    std::vector<ListRow> contactRows;
    std::vector<ListRow> userRows;
    std::vector<ListRow> adminRows;
    HWND logoutButton = nullptr, matchButton = nullptr, refreshButton = nullptr;
    bool matching = false;
    std::atomic<bool> closing{false};
    std::thread eventThread;
    NOTIFYICONDATAW trayIcon{};
    bool trayIconAdded = false;
    bool loginEnding = false; // the login is being ended; later requests to end it are ignored
    UniqueBrush backgroundBrush = solidBrush(kColorBackground);
};

FrameState* frameStateOf(HWND frame);

} // namespace zel
