// Messages of the main window, as offsets from WM_APP. Windows and threads
// that post to the main window rely on these values.
#pragma once

namespace zel {

// Gives the main window's messages fixed numbers by adding an offset to the start of the range
// Windows leaves to applications, so MSG_ROW_ACTION is 0x8000 + 0x1E = 0x801E. The numbers carry
// no type: releasePostedRecord switches on them to decide which record an lParam points to, so
// constants used as its labels cannot share a value. The offsets must also agree with the Message
// types of ui/messages.h, through which the navigation posts.
inline constexpr unsigned kWmApp = 0x8000; // WM_APP

inline constexpr unsigned MSG_SHOW_SECTION = kWmApp + 0x01;
inline constexpr unsigned MSG_SERVER_EVENT = kWmApp + 0x02;
inline constexpr unsigned MSG_ROW_ACTION = kWmApp + 0x1E;
inline constexpr unsigned MSG_LIST_LOADED = kWmApp + 0x1F;
inline constexpr unsigned MSG_OPEN_DOWNLOADED = kWmApp + 0x28;
inline constexpr unsigned MSG_REPLAY_FAILED = kWmApp + 0x29;
inline constexpr unsigned MSG_ROSTER_DONE = kWmApp + 0x2A;
inline constexpr unsigned MSG_TIMETABLE_DONE = kWmApp + 0x2B;
inline constexpr unsigned MSG_ROOM_CANDIDATES = kWmApp + 0x2C;
inline constexpr unsigned MSG_ROOM_DONE = kWmApp + 0x2D;
inline constexpr unsigned MSG_LIVE_DONE = kWmApp + 0x2E;
inline constexpr unsigned MSG_UPDATE_RESULT = kWmApp + 0x2F;
inline constexpr unsigned MSG_INVITE_CANDIDATES = kWmApp + 0x30;
inline constexpr unsigned MSG_ONLINE_DONE = kWmApp + 0x31;
inline constexpr unsigned MSG_MATCH_STATE = kWmApp + 0x34;
inline constexpr unsigned MSG_MATCHED = kWmApp + 0x35;
inline constexpr unsigned MSG_ROOM_KICKED = kWmApp + 0x36;
inline constexpr unsigned MSG_CLASS_REMIND = kWmApp + 0x37;
inline constexpr unsigned MSG_BANNED = kWmApp + 0x38;
inline constexpr unsigned MSG_LOGIN_END = kWmApp + 0x39;
inline constexpr unsigned MSG_TRAY = kWmApp + 0x3C;
inline constexpr unsigned MSG_DEVICE_PANEL_CLOSED = kWmApp + 0x3E;

} // namespace zel
