// The navigation sections of the main window and what each one shows.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zel {

struct SectionEntry {
    std::string id;       // UTF-8
    std::string title;    // UTF-8
    std::string subtitle; // UTF-8, may be empty
};

// Eight user sections for a student login, seven for an administrator login.
std::vector<SectionEntry> sectionsFor(bool administrator);

// What the content area does for a section id.
enum class SectionView {
    GroupChat,          // chat panel, group conversation
    UserList,           // list panel, a user list
    AdminList,          // list panel, an administration list
    OwnRemoteDesktop,   // own-computer remote desktop panel
    LocalServices,      // local services panel
    ModelConfig,        // model configuration panel
    AccountDialog,      // the account dialog in its user mode (not a content view)
    AdminAccountDialog, // the account dialog in its administrator mode
    Notice,             // a notice text: no view of its own
};
SectionView sectionViewFor(std::string_view id, bool administrator);

// The header button of the list panel for a list section.
struct ListButton {
    std::string text; // UTF-8
    bool shown = false;
};
ListButton listButtonFor(std::string_view id, bool administrator);

// The notice shown for a section without a view of its own (UTF-8, CR LF breaks).
std::string sectionNotice(std::string_view title, std::string_view id);

// What the refresh button reloads for the id on show.
enum class RefreshAction {
    ChatHistory,
    UserList,
    AdminList,
    LocalServicesStatus,
    ModelConfig,
    OwnRemoteDesktop,
    DeviceRemoteDesktop,
    Nothing,
};
RefreshAction refreshActionFor(std::string_view currentId, bool administrator);

// The match button belongs to the group chat of a student login only.
bool matchButtonShown(std::string_view id, bool administrator);

} // namespace zel
