// Driving windows from the keyboard in the window tests, and reading what a
// screen reader reads: real key presses through SendInput (the window's
// thread then sees Shift, Ctrl and Alt held as the keyboard holds them), the
// focus of another thread, pixels of the screen, focus events announced by
// NotifyWinEvent, and the accessible objects of windows of this process.
#pragma once

#include <windows.h>
#include <oleacc.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "support/devserver_win.h"
#include "ui/accessible_win.h"

namespace zeltest {

// ---- keys -----------------------------------------------------------------------

inline INPUT keyInput(WORD key, bool up) {
    INPUT in{};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = key;
    in.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    return in;
}

// `key` pressed and released while `held` (VK_CONTROL, VK_SHIFT, VK_MENU) are down.
inline void pressKey(WORD key, std::initializer_list<WORD> held = {}) {
    std::vector<INPUT> ins;
    for (WORD h : held)
        ins.push_back(keyInput(h, false));
    ins.push_back(keyInput(key, false));
    ins.push_back(keyInput(key, true));
    for (auto it = held.end(); it != held.begin();)
        ins.push_back(keyInput(*--it, true));
    SendInput(static_cast<UINT>(ins.size()), ins.data(), sizeof(INPUT));
}

// Characters typed as the keyboard's input method hands them over.
inline void typeText(const std::wstring& text) {
    std::vector<INPUT> ins;
    for (wchar_t c : text)
        for (bool up : {false, true}) {
            INPUT in{};
            in.type = INPUT_KEYBOARD;
            in.ki.wScan = c;
            in.ki.dwFlags = KEYEVENTF_UNICODE | (up ? KEYEVENTF_KEYUP : 0);
            ins.push_back(in);
        }
    SendInput(static_cast<UINT>(ins.size()), ins.data(), sizeof(INPUT));
}

// The window that has the keyboard focus in thread `threadId`.
inline HWND focusOf(DWORD threadId) {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    return GetGUIThreadInfo(threadId, &info) ? info.hwndFocus : nullptr;
}

// Makes `window` the foreground window, so that the keyboard's input goes to it.
inline bool bringForward(HWND window, int timeoutMs) {
    return waitFor(
        [&] {
            if (GetForegroundWindow() == window) return true;
            SetForegroundWindow(window);
            return false;
        },
        timeoutMs);
}

// ---- pixels -----------------------------------------------------------------------

// The screen's pixels of a rectangle of `window`'s client area, row by row,
// as COLORREF values.
inline std::vector<COLORREF> clientPixels(HWND window, RECT r) {
    MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&r), 2);
    const int w = r.right - r.left, h = r.bottom - r.top;
    if (w <= 0 || h <= 0) return {};
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = -h; // top-down
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP dib = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    std::vector<COLORREF> out;
    if (dib && bits) {
        HGDIOBJ old = SelectObject(memory, dib);
        BitBlt(memory, 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
        GdiFlush();
        const auto* px = static_cast<const DWORD*>(bits);
        out.reserve(static_cast<std::size_t>(w) * h);
        for (int i = 0; i < w * h; ++i) // 0x00RRGGBB to COLORREF's 0x00BBGGRR
            out.push_back(RGB((px[i] >> 16) & 0xFF, (px[i] >> 8) & 0xFF, px[i] & 0xFF));
        SelectObject(memory, old);
    }
    if (dib) DeleteObject(dib);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return out;
}

inline COLORREF clientPixel(HWND window, int x, int y) {
    return clientPixels(window, RECT{x, y, x + 1, y + 1}).front();
}

// ---- focus events -----------------------------------------------------------------

struct SeenWinEvent {
    DWORD event;
    HWND window;
    LONG object;
    LONG child;
};

// Records EVENT_OBJECT_FOCUS and EVENT_OBJECT_SELECTION of this process while
// it lives. Events arrive while the recording thread takes messages.
class WinEventRecorder {
  public:
    WinEventRecorder() {
        seen().clear();
        hook_ = SetWinEventHook(EVENT_OBJECT_FOCUS, EVENT_OBJECT_SELECTION, nullptr, record,
                                GetCurrentProcessId(), 0, WINEVENT_OUTOFCONTEXT);
    }
    ~WinEventRecorder() {
        if (hook_) UnhookWinEvent(hook_);
    }
    WinEventRecorder(const WinEventRecorder&) = delete;
    WinEventRecorder& operator=(const WinEventRecorder&) = delete;

    bool hooked() const { return hook_ != nullptr; }
    static std::vector<SeenWinEvent>& seen() {
        static std::vector<SeenWinEvent> events;
        return events;
    }
    // Waits for a focus event on `window` for child `child` (0: the window itself).
    static bool waitFocus(HWND window, LONG child, int timeoutMs) {
        return waitFor(
            [&] {
                for (const SeenWinEvent& e : seen())
                    if (e.event == EVENT_OBJECT_FOCUS && e.window == window &&
                        e.object == OBJID_CLIENT && e.child == child)
                        return true;
                return false;
            },
            timeoutMs);
    }

  private:
    static void CALLBACK record(HWINEVENTHOOK, DWORD event, HWND window, LONG object, LONG child,
                                DWORD, DWORD) {
        seen().push_back({event, window, object, child});
    }
    HWINEVENTHOOK hook_ = nullptr;
};

// ---- accessible objects -------------------------------------------------------------

// This thread as a single-threaded apartment while it lives.
class TestApartment {
  public:
    TestApartment() : ok_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
    ~TestApartment() {
        if (ok_) CoUninitialize();
    }
    TestApartment(const TestApartment&) = delete;
    TestApartment& operator=(const TestApartment&) = delete;

  private:
    bool ok_;
};

// The client object of a window of this process, released with it.
class AccessibleClient {
  public:
    explicit AccessibleClient(HWND window) {
        hr_ = AccessibleObjectFromWindow(window, static_cast<DWORD>(OBJID_CLIENT),
                                         zel::kIidAccessible, reinterpret_cast<void**>(&acc_));
    }
    ~AccessibleClient() {
        if (acc_) acc_->Release();
    }
    AccessibleClient(const AccessibleClient&) = delete;
    AccessibleClient& operator=(const AccessibleClient&) = delete;

    HRESULT result() const { return hr_; }
    IAccessible* get() const { return acc_; }

    long childCount() const {
        long n = -1;
        if (acc_) acc_->get_accChildCount(&n);
        return n;
    }
    static VARIANT child(long id) {
        VARIANT v;
        VariantInit(&v);
        v.vt = VT_I4;
        v.lVal = id;
        return v;
    }
    std::wstring name(long id) const {
        BSTR text = nullptr;
        if (!acc_ || FAILED(acc_->get_accName(child(id), &text)) || !text) return {};
        std::wstring out(text, SysStringLen(text));
        SysFreeString(text);
        return out;
    }
    long role(long id) const {
        return number([&](VARIANT* v) { return acc_->get_accRole(child(id), v); });
    }
    long state(long id) const {
        return number([&](VARIANT* v) { return acc_->get_accState(child(id), v); });
    }
    // The selected or focused child (its id), 0 for the object itself, -1 for none.
    long selection() const {
        return number([&](VARIANT* v) { return acc_->get_accSelection(v); });
    }
    long focus() const {
        return number([&](VARIANT* v) { return acc_->get_accFocus(v); });
    }

  private:
    template <typename F> long number(F&& ask) const {
        if (!acc_) return -1;
        VARIANT v;
        VariantInit(&v);
        if (FAILED(ask(&v)) || v.vt != VT_I4) {
            VariantClear(&v);
            return -1;
        }
        return v.lVal;
    }

    IAccessible* acc_ = nullptr;
    HRESULT hr_ = E_FAIL;
};

} // namespace zeltest
