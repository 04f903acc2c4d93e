// The keyboard in the console's windows: whether it is in use (the keyboard
// cues), the order Tab walks, access keys, and the steps a message loop
// takes for them.
//
// Keyboard cues: focus marks and access letters show only once the keyboard
// has been used in a top-level window, so that a window used with the mouse
// looks exactly as before. (The system's "always underline access keys"
// setting is not followed: Wine reports it on, and the pictures of the
// windows, made under Wine, would change.)
// The state is kept per top-level window by the console itself, and the
// system's own controls are told through WM_CHANGEUISTATE.
#pragma once

#include <windows.h>

#include <vector>

#include "ui/access_rules.h"

namespace zel {

// A new top-level window: cues shown or not.
void initKeyboardCues(HWND root, bool shown);
// The cues of the top-level window `window` belongs to.
bool keyboardCuesShown(HWND window);
// The keyboard is in use in `root` from now on: cues shown, `root` repainted.
void showKeyboardCues(HWND root);
// Before `root` is destroyed: what is kept for it here goes.
void forgetKeyboardState(HWND root);

// The focus inside `root` is kept while another window is active (a dialog,
// a message box) and given back when `root` is active again: call these on
// WM_ACTIVATE. restoreFocus is true when it gave the focus back.
void rememberFocus(HWND root);
bool restoreFocus(HWND root);

// A key that moves the focus or opens something (Tab, the arrows, the page
// keys, Home, End, the menu key, or any key with Alt or F10): the keyboard
// is in use.
bool isKeyboardNavigation(const MSG& msg);

// The stops Tab walks in `root`: visible, enabled windows with WS_TABSTOP,
// in reading order, descending into containers (WS_EX_CONTROLPARENT, or the
// console's own window classes). A container that is a stop itself (a list,
// the chat history) comes among its own children at the place it answers to
// focusPlaceMessage(), or before them without an answer.
std::vector<HWND> tabStops(HWND root);
// The stop after the one holding `from` (before it when `backward`).
HWND nextTabStop(HWND root, HWND from, bool backward);

// A registered message a container that is a stop answers with the place of
// its own focus among its children: lParam points at a RECT (client
// coordinates) to fill, the result is TRUE when filled.
UINT focusPlaceMessage();

// The first button in Tab order among the visible, enabled buttons of `root`
// whose label has the access key `letter`, or nullptr.
HWND accessKeyButton(HWND root, wchar_t letter);

// The step a key takes in a list (Up, Down, Page Up, Page Down, Home, End);
// false for any other key.
bool listKeyOf(WPARAM key, ListKey& step);

// Alt with a letter key ('A' to 'Z', or a letter of WM_SYSCHAR) pressed in
// `root`: the button with that access key is pressed, and the keyboard stays
// where it was. Function and numpad keys are no letters. True when the
// message was used.
bool pressAccessKey(HWND root, const MSG& msg);

// Enter on a focused push button of `root` presses it, as Space does. True
// when the message was used.
bool pressFocusedButton(HWND root, const MSG& msg);

// The steps of a message loop of a window that is not a dialog (the main
// window): the cues, Tab and Shift+Tab between the stops, Alt with an access
// letter, and Enter on a focused push button. True when the message was used.
bool handleWindowKeys(HWND root, const MSG& msg);

// True when `window` is `root` or inside it.
bool isWithin(HWND root, HWND window);

} // namespace zel
