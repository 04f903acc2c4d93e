/*
 * Switches the main window between sections and refreshes the one on show. showSection records the
 * choice in the FrameState, then sets the header, the view or notice, and the layout.
 * refreshCurrent later works from the currentId stored there. Sections that are dialogs take
 * another path: they run modally and then return to the section shown before.
 */
#include "ui/main/shell_win.h"

#include "core/text.h"
#include "ui/login/account_dialog_win.h"
#include "ui/rdp/device_desktop_win.h"

namespace zel {

namespace {

void showIf(HWND window, bool shown) {
    if (window) ShowWindow(window, shown ? SW_SHOW : SW_HIDE);
}

void repaintFrame(const FrameState& f) {
    InvalidateRect(f.frame, nullptr, TRUE);
    // No background erase is needed, as the navigation paints its whole area itself.
    InvalidateRect(f.navigation, nullptr, FALSE);
}

// Notice stands for "no view to refresh". The user and administration lists share one view, so
// both map to UserList.
SectionView kindForRefresh(RefreshAction action) {
    switch (action) {
    case RefreshAction::ChatHistory:
        return SectionView::GroupChat;
    case RefreshAction::UserList:
    case RefreshAction::AdminList:
        return SectionView::UserList;
    case RefreshAction::LocalServicesStatus:
        return SectionView::LocalServices;
    case RefreshAction::ModelConfig:
        return SectionView::ModelConfig;
    case RefreshAction::OwnRemoteDesktop:
        return SectionView::OwnRemoteDesktop;
    case RefreshAction::DeviceRemoteDesktop:
    case RefreshAction::Nothing:
        break;
    }
    return SectionView::Notice;
}

} // namespace

void showSection(HWND frame, int index) {
    FrameState* f = frameStateOf(frame);
    if (!f || index < 0 || index >= static_cast<int>(f->sections.size())) return;
    const int previous = f->currentIndex;
    // Set before the dialog check, so the navigation highlights the dialog's entry while it is
    // open. currentId still names the earlier section until line-up with the new one further down.
    f->currentIndex = index;
    const SectionEntry entry = f->sections[static_cast<std::size_t>(index)];

    const SectionView kind = sectionViewFor(entry.id, f->administrator);
    if (kind == SectionView::AccountDialog || kind == SectionView::AdminAccountDialog) {
        // A modal dialog, not a view: afterwards the section shown before comes back.
        InvalidateRect(f->navigation, nullptr, FALSE);
        FrameWatch watch(*f);
        showAccountDialog(frame, kind == SectionView::AccountDialog ? AccMode::Devices
                                                                    : AccMode::Accounts);
        // The frame can be destroyed during the modal dialog; f is then no longer valid.
        if (!watch.frame()) return;
        // From section 2, choosing a dialog at 5 sets currentIndex to 5, and this call brings back
        // 2. With nothing shown before, previous is -1 and section 0 opens.
        showSection(frame, previous < 0 ? 0 : previous);
        return;
    }

    // A device's view open beside the navigation closes when another section
    // is chosen; its stream stops with it.
    closeDeviceDesktop(*f);
    setHeader(*f, toWide(entry.title), toWide(entry.subtitle));
    f->currentId = entry.id;
    showIf(f->matchButton, matchButtonShown(entry.id, f->administrator));

    ContentView* view = kind == SectionView::Notice ? nullptr : ensureView(*f, kind);
    if (view) {
        showContent(*f, view->window());
        view->open(entry.id);
    } else {
        // A section without a view of its own shows its notice.
        showNotice(*f, entry.title, entry.id);
    }
    layoutMainWindow(frame);
    repaintFrame(*f);
}

void refreshCurrent(HWND frame) {
    FrameState* f = frameStateOf(frame);
    if (!f) return;
    const RefreshAction action = refreshActionFor(f->currentId, f->administrator);
    // The device desktop has its own refresh and no SectionView in kindForRefresh, so it is
    // handled first.
    if (action == RefreshAction::DeviceRemoteDesktop) {
        refreshDeviceDesktop(*f);
        return;
    }
    const SectionView kind = kindForRefresh(action);
    if (kind == SectionView::Notice) return;
    // A view that does not exist is skipped, not created for the refresh.
    if (ContentView* view = madeView(*f, kind)) view->refresh(f->currentId);
}

} // namespace zel
