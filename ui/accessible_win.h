// Screen-reader access (MSAA) to the views the console draws itself: the
// navigation, the list panel and the chat history answer WM_GETOBJECT with
// an IAccessible whose children are their items, each named by its visible
// text, with the selection and the keyboard focus, and announce focus
// changes with NotifyWinEvent.
//
// While the view's top-level window is disabled (a modal dialog or a message
// box is open over it), the view and its items report themselves
// unavailable (STATE_SYSTEM_UNAVAILABLE) and refuse accSelect and
// accDoDefaultAction with E_ACCESSDENIED.
//
// A view implements AccessibleView and hands it to answerGetObject; the
// objects given out look the view up again on every call, so one a screen
// reader still holds after the window has gone answers "not connected"
// instead of reaching freed state.
#pragma once

#include <windows.h>
#include <oleacc.h>

#include <string>

namespace zel {

// The interface id of IAccessible, {618736E0-3C3D-11CF-810C-00AA00389B71}:
// the import library's IID_IAccessible is not data in a static link.
inline constexpr IID kIidAccessible = {
    0x618736e0, 0x3c3d, 0x11cf, {0x81, 0x0c, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

class AccessibleView {
  public:
    virtual ~AccessibleView() = default;
    // The view itself: its name and role (ROLE_SYSTEM_LIST and the like).
    virtual std::wstring viewName() const = 0;
    virtual long viewRole() const = 0;
    // Its items, 0 … itemCount() - 1.
    virtual long itemRole() const = 0;
    virtual int itemCount() const = 0;
    virtual std::wstring itemName(int index) const = 0;
    // The item's place in client coordinates; false when it has none now.
    virtual bool itemRect(int index, RECT& client) const = 0;
    virtual int selectedItem() const { return -1; }
    // The item that has the keyboard focus while the view has it (-1: none).
    virtual int focusedItem() const { return -1; }
    // Moves the selection and the focus to an item (a screen reader's request).
    virtual void selectItem(int index) { (void)index; }
    // What the item's default action is called, and doing it (as a left press does).
    virtual std::wstring itemActionName() const { return {}; }
    virtual bool doItemAction(int index) {
        (void)index;
        return false;
    }
};

// WM_GETOBJECT: an IAccessible over `view` for OBJID_CLIENT. Returns false
// for any other object, which the caller leaves to DefWindowProc.
bool answerGetObject(HWND window, AccessibleView& view, WPARAM wParam, LPARAM lParam,
                     LRESULT& result);

// From WM_NCDESTROY on: objects given out for the window answer "not connected".
void forgetAccessibleView(HWND window);

// Focus moved to item `index` of the view (-1: to the view itself), and the
// selection to it: screen readers then read the item.
void announceFocus(HWND window, int index);
void announceSelection(HWND window, int index);

// Child id of item `index` in MSAA terms (items count from 1; 0 is the view).
inline long accessibleChildId(int index) {
    return index < 0 ? CHILDID_SELF : static_cast<long>(index) + 1;
}

} // namespace zel
