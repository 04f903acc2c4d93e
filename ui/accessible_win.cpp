#include "ui/accessible_win.h"

#include <oleacc.h>

namespace zel {

namespace {

// Setting, finding and removing the view all go through this one name.
constexpr wchar_t kViewProperty[] = L"ZelAccessibleView";

// The property holds a plain pointer and does not own the view, so it has to be removed before the
// view is destroyed.
AccessibleView* viewOf(HWND window) {
    if (!window || !IsWindow(window)) return nullptr;
    return static_cast<AccessibleView*>(GetPropW(window, kViewProperty));
}

// Empty text is reported as S_FALSE with a null string, meaning "nothing to say" rather than an
// error. Otherwise the caller owns the new string and frees it.
HRESULT textResult(const std::wstring& text, BSTR* out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (text.empty()) return S_FALSE;
    *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return *out ? S_OK : E_OUTOFMEMORY;
}

// Besides child ids this also packs roles and state bits, since all of them travel as VT_I4.
void setChild(VARIANT* v, long id) {
    VariantInit(v);
    v->vt = VT_I4;
    v->lVal = id;
}

// The view's object for one window. Every call finds the view again, so an
// object outliving its window answers "not connected".
class ViewAccessible final : public IAccessible {
  public:
    // Takes the window rather than the view, because COM clients decide how long this object
    // lives.
    explicit ViewAccessible(HWND window) : window_(window) {}

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (!out) return E_POINTER;
        // The three interfaces share one pointer, so a client comparing IUnknown pointers sees one
        // identity. A successful query adds a reference that the caller must release.
        if (riid == IID_IUnknown || riid == IID_IDispatch || riid == kIidAccessible) {
            *out = static_cast<IAccessible*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override {
        return static_cast<ULONG>(InterlockedIncrement(&refs_));
    }
    ULONG STDMETHODCALLTYPE Release() override {
        // The count is kept in a local because `refs_` is gone after the delete.
        const LONG left = InterlockedDecrement(&refs_);
        if (left == 0) delete this;
        return static_cast<ULONG>(left);
    }

    // IDispatch: screen readers call the interface directly.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        // Zero tells clients there is no type information, in line with the E_NOTIMPL answers of
        // the other IDispatch methods.
        if (!count) return E_POINTER;
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
        if (info) *info = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                     UINT*) override {
        return E_NOTIMPL;
    }

    // IAccessible
    HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override {
        if (!parent) return E_POINTER;
        *parent = nullptr;
        if (!viewOf(window_)) return CO_E_OBJNOTCONNECTED;
        // The window's own object (caption, frame) is the client area's parent.
        const HRESULT hr =
            AccessibleObjectFromWindow(window_, static_cast<DWORD>(OBJID_WINDOW), IID_IDispatch,
                                       reinterpret_cast<void**>(parent));
        return SUCCEEDED(hr) && *parent ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE get_accChildCount(long* count) override {
        if (!count) return E_POINTER;
        *count = 0;
        AccessibleView* view = viewOf(window_);
        if (!view) return CO_E_OBJNOTCONNECTED;
        *count = view->itemCount();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        int index = 0;
        const HRESULT hr = itemOf(child, index);
        if (FAILED(hr)) return hr;
        // The items are simple elements of this object, not objects of their own.
        return index >= 0 ? S_FALSE : E_INVALIDARG;
    }
    HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override {
        if (name) *name = nullptr;
        int index = 0;
        AccessibleView* view = nullptr;
        const HRESULT hr = itemOf(child, index, &view);
        if (FAILED(hr)) return hr;
        return textResult(index < 0 ? view->viewName() : view->itemName(index), name);
    }
    HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override {
        if (value) *value = nullptr;
        int index = 0;
        const HRESULT hr = itemOf(child, index);
        return FAILED(hr) ? hr : DISP_E_MEMBERNOTFOUND;
    }
    HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* text) override {
        if (text) *text = nullptr;
        int index = 0;
        const HRESULT hr = itemOf(child, index);
        return FAILED(hr) ? hr : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override {
        if (!role) return E_POINTER;
        VariantInit(role);
        int index = 0;
        AccessibleView* view = nullptr;
        const HRESULT hr = itemOf(child, index, &view);
        if (FAILED(hr)) return hr;
        setChild(role, index < 0 ? view->viewRole() : view->itemRole());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override {
        if (!state) return E_POINTER;
        VariantInit(state);
        int index = 0;
        AccessibleView* view = nullptr;
        const HRESULT hr = itemOf(child, index, &view);
        if (FAILED(hr)) return hr;
        const bool focused = GetFocus() == window_;
        long bits = STATE_SYSTEM_FOCUSABLE;
        if (!available()) bits |= STATE_SYSTEM_UNAVAILABLE;
        if (index < 0) {
            if (focused) bits |= STATE_SYSTEM_FOCUSED;
            if (!IsWindowVisible(window_)) bits |= STATE_SYSTEM_INVISIBLE;
        } else {
            bits |= STATE_SYSTEM_SELECTABLE;
            if (view->selectedItem() == index) bits |= STATE_SYSTEM_SELECTED;
            if (focused && view->focusedItem() == index) bits |= STATE_SYSTEM_FOCUSED;
            if (!shown(*view, index)) bits |= STATE_SYSTEM_INVISIBLE | STATE_SYSTEM_OFFSCREEN;
        }
        setChild(state, bits);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR* help) override {
        return get_accDescription(child, help);
    }
    HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT, long* topic) override {
        if (file) *file = nullptr;
        if (topic) *topic = 0;
        return DISP_E_MEMBERNOTFOUND;
    }
    HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* keys) override {
        return get_accDescription(child, keys);
    }
    HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* focus) override {
        if (!focus) return E_POINTER;
        VariantInit(focus);
        AccessibleView* view = viewOf(window_);
        if (!view) return CO_E_OBJNOTCONNECTED;
        if (GetFocus() != window_) return S_FALSE;
        setChild(focus, accessibleChildId(validItem(*view, view->focusedItem())));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* selection) override {
        if (!selection) return E_POINTER;
        VariantInit(selection);
        AccessibleView* view = viewOf(window_);
        if (!view) return CO_E_OBJNOTCONNECTED;
        const int selected = validItem(*view, view->selectedItem());
        if (selected < 0) return S_FALSE;
        setChild(selection, accessibleChildId(selected));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* action) override {
        if (action) *action = nullptr;
        int index = 0;
        AccessibleView* view = nullptr;
        const HRESULT hr = itemOf(child, index, &view);
        if (FAILED(hr)) return hr;
        return index < 0 ? S_FALSE : textResult(view->itemActionName(), action);
    }
    HRESULT STDMETHODCALLTYPE accSelect(long flags, VARIANT child) override {
        int index = 0;
        AccessibleView* view = nullptr;
        const HRESULT hr = itemOf(child, index, &view);
        if (FAILED(hr)) return hr;
        if (!available()) return E_ACCESSDENIED;
        if (flags & SELFLAG_TAKEFOCUS) SetFocus(window_);
        if (index >= 0 && (flags & (SELFLAG_TAKEFOCUS | SELFLAG_TAKESELECTION)))
            view->selectItem(index);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE accLocation(long* left, long* top, long* width, long* height,
                                          VARIANT child) override {
        if (!left || !top || !width || !height) return E_POINTER;
        *left = *top = *width = *height = 0;
        int index = 0;
        AccessibleView* view = nullptr;
        const HRESULT hr = itemOf(child, index, &view);
        if (FAILED(hr)) return hr;
        RECT r{};
        if (index < 0)
            GetClientRect(window_, &r);
        else if (!view->itemRect(index, r))
            return S_FALSE;
        MapWindowPoints(window_, nullptr, reinterpret_cast<POINT*>(&r), 2);
        *left = r.left;
        *top = r.top;
        *width = r.right - r.left;
        *height = r.bottom - r.top;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE accNavigate(long direction, VARIANT start, VARIANT* end) override {
        if (!end) return E_POINTER;
        VariantInit(end);
        int index = 0;
        AccessibleView* view = nullptr;
        const HRESULT hr = itemOf(start, index, &view);
        if (FAILED(hr)) return hr;
        const int count = view->itemCount();
        int to = -1;
        if (index < 0) {
            if (direction == NAVDIR_FIRSTCHILD) to = 0;
            if (direction == NAVDIR_LASTCHILD) to = count - 1;
        } else if (direction == NAVDIR_NEXT || direction == NAVDIR_DOWN) {
            to = index + 1;
        } else if (direction == NAVDIR_PREVIOUS || direction == NAVDIR_UP) {
            to = index - 1;
        }
        if (to < 0 || to >= count) return S_FALSE;
        setChild(end, accessibleChildId(to));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE accHitTest(long x, long y, VARIANT* hit) override {
        if (!hit) return E_POINTER;
        VariantInit(hit);
        AccessibleView* view = viewOf(window_);
        if (!view) return CO_E_OBJNOTCONNECTED;
        POINT at{x, y};
        ScreenToClient(window_, &at);
        RECT client{};
        GetClientRect(window_, &client);
        if (!PtInRect(&client, at)) return S_FALSE;
        long id = CHILDID_SELF;
        const int count = view->itemCount();
        for (int i = 0; i < count; ++i) {
            RECT r{};
            if (view->itemRect(i, r) && PtInRect(&r, at)) {
                id = accessibleChildId(i);
                break;
            }
        }
        setChild(hit, id);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override {
        int index = 0;
        AccessibleView* view = nullptr;
        const HRESULT hr = itemOf(child, index, &view);
        if (FAILED(hr)) return hr;
        if (!available()) return E_ACCESSDENIED;
        if (index < 0 || !view->doItemAction(index)) return DISP_E_MEMBERNOTFOUND;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_accName(VARIANT, BSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_accValue(VARIANT, BSTR) override { return E_NOTIMPL; }

  private:
    // The item a child VARIANT names: -1 for the view itself.
    HRESULT itemOf(const VARIANT& child, int& index, AccessibleView** found = nullptr) const {
        // Child ids count from 1 because 0 is the view: with 3 items, ids 1 to 3 become indices 0
        // to 2 and id 4 is rejected. The range is checked against the present item count, so an id
        // kept from a longer list fails. `index` is set on success alone.
        AccessibleView* view = viewOf(window_);
        if (!view) return CO_E_OBJNOTCONNECTED;
        if (found) *found = view;
        if (child.vt != VT_I4) return E_INVALIDARG;
        if (child.lVal == CHILDID_SELF) {
            index = -1;
            return S_OK;
        }
        if (child.lVal < 1 || child.lVal > view->itemCount()) return E_INVALIDARG;
        index = static_cast<int>(child.lVal - 1);
        return S_OK;
    }

    // The view takes input: neither it nor a window it sits in, up to its
    // top-level window, is disabled. A modal dialog or a message box disables
    // its owner; until it closes, the views under it do nothing for a screen
    // reader either (their commands would run under the dialog).
    bool available() const {
        const HWND root = GetAncestor(window_, GA_ROOT);
        for (HWND w = window_; w; w = w == root ? nullptr : GetAncestor(w, GA_PARENT))
            if (!IsWindowEnabled(w)) return false;
        return true;
    }

    // Guards indices that come from the view, as itemOf guards those from clients.
    static int validItem(const AccessibleView& view, int index) {
        return index >= 0 && index < view.itemCount() ? index : -1;
    }

    // Partly visible is enough; an item without a rectangle or scrolled fully out of the client
    // area is not shown.
    bool shown(const AccessibleView& view, int index) const {
        RECT r{}, client{}, common{};
        if (!view.itemRect(index, r)) return false;
        GetClientRect(window_, &client);
        return IntersectRect(&common, &r, &client) != FALSE;
    }

    HWND window_;
    // The first reference belongs to the creator, which gives it up in answerGetObject.
    LONG refs_ = 1;
};

} // namespace

// False means the request was for another object of the window and `result` is untouched, so the
// caller has to handle the message itself.
bool answerGetObject(HWND window, AccessibleView& view, WPARAM wParam, LPARAM lParam,
                     LRESULT& result) {
    // OBJID_CLIENT is negative, and a 64-bit lParam may arrive without sign extension, as
    // 0xFFFFFFFC. Cutting it to 32 bits gives -4 in both cases.
    if (static_cast<LONG>(lParam) != OBJID_CLIENT) return false;
    // Set before the object is handed out, since its methods depend on it. A repeated request
    // simply stores the pointer again.
    SetPropW(window, kViewProperty, &view);
    auto* object = new ViewAccessible(window);
    result = LresultFromObject(kIidAccessible, wParam, object);
    object->Release(); // LresultFromObject holds its own reference
    return true;
}

// Call this while the window still exists and before the view goes away. Objects that clients
// still hold then answer CO_E_OBJNOTCONNECTED instead of reaching a dead view.
void forgetAccessibleView(HWND window) {
    RemovePropW(window, kViewProperty);
}

// Reports a change without making it. A listener may ask back at once, so the view should already
// give `index` as its focused item.
void announceFocus(HWND window, int index) {
    NotifyWinEvent(EVENT_OBJECT_FOCUS, window, OBJID_CLIENT, accessibleChildId(index));
}

// The same order applies here: update the view's selected item first, then announce it.
void announceSelection(HWND window, int index) {
    NotifyWinEvent(EVENT_OBJECT_SELECTION, window, OBJID_CLIENT, accessibleChildId(index));
}

} // namespace zel
