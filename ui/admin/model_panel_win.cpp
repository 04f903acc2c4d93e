/*
 * Shows the server's model configuration as editable controls and moves it between them and the
 * server. Creating the panel builds the fixed controls and an empty rows area, then starts a load.
 * Network calls run through runBackground in functions that get a window handle and a string, and
 * their answers come back to onMessage as posted messages. An accepted load refills the controls,
 * and no parsed configuration is kept beside them: a save reads the controls back. The panel and
 * its rows area have separate window procedures that share one ModelPanelState, so both scroll the
 * same position and use the same colours.
 */
#include "ui/admin/model_panel_win.h"

#include "core/text.h"
#include "net/api.h"
#include "ui/admin/model_config.h"
#include "ui/admin/model_config_layout.h"
#include "ui/admin/model_panel_ids.h"
#include "ui/admin/model_rows_area.h"
#include "ui/background_win.h"
#include "ui/post_win.h"
#include "ui/scroll_bar_win.h"
#include "ui/view_window_win.h"
#include "ui/window_win.h"

#include <array>
#include <cwchar>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zel {

namespace {

constexpr wchar_t kClassName[] = L"ZelModelPanel";
constexpr std::string_view kModelConfigPath = "/admin/model-config";

struct FunctionControls {
    HWND label = nullptr;
    HWND primary = nullptr;
    HWND fallback = nullptr;
    HWND assignment = nullptr;
};

// The controls of one listed provider, children of the rows area.
struct ProviderRowControls {
    // Sent back with the row on a save, so it stays as the server spelled it.
    std::string id;
    // Position in the server's array, which can be larger than the row's index in providerRows.
    // With elements 0 and 2 listed, the second row has slot 2: it sits in the third place and its
    // check box gets id 8000 + 2 * 5 + 0 = 8010.
    std::size_t slot = 0;
    // An entry is null when its control could not be created, so loops over the parts test for
    // that.
    std::array<HWND, kModelRowPartCount> parts{}; // indexed by ModelRowPart
    HWND part(ModelRowPart p) const { return parts[static_cast<std::size_t>(p)]; }
};

// Owned through the pointer given to createViewWindow. The rows area keeps a bare pointer to this
// object in its window data, so the object must not move while that window exists.
struct ModelPanelState final : ViewWindow {
    HWND refresh = nullptr, save = nullptr, status = nullptr, header = nullptr;
    HWND rows = nullptr;    // the scrolling area of the provider rows
    HWND rowsBar = nullptr; // its scroll bar
    std::array<FunctionControls, kModelFunctionCount> functions{};
    // The rows of the last load, in array order; a save sends these providers.
    std::vector<ProviderRowControls> providerRows;
    // Sets how far the rows scroll. It exceeds providerRows.size() when elements were skipped,
    // because their gaps take up room too.
    std::size_t slotCount = 0; // every element of the last load's "providers"
    // A configuration has been loaded: until then the controls hold nothing
    // of the server's, and a save would replace its configuration with blanks.
    bool loaded = false;
    // Scroll position and frame of the rows area. Every placement of a row control is derived from
    // it, so it has to be brought up to date before rows are placed.
    ModelRowsArea area;
    // Both brushes are handed to Windows as answers to colour messages. Windows does not take
    // ownership of them, so they must outlive the painting and are kept here rather than made for
    // each message.
    UniqueBrush backgroundBrush = solidBrush(kColorBackground);
    UniqueBrush fieldBrush = solidBrush(kColorField);

    void onCreate() override;
    void onScaleChanged() override;
    void onDestroy() override;
    bool onMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
};

constexpr wchar_t kRowsClassName[] = L"ZelModelRows";

// Callers test the result for null before using it.
ModelPanelState* stateOf(HWND panel) {
    return viewOf<ModelPanelState>(panel);
}

// For a child window the menu argument of CreateWindowExW carries the control id. A null font
// leaves the control's font alone, and param reaches the new window as its creation parameter,
// which rowsProc depends on. The result is null when creation fails.
HWND makeChild(HWND parent, const wchar_t* cls, const std::wstring& text, DWORD style, int id,
               const Rect& r, HFONT font, void* param = nullptr) {
    HWND child = CreateWindowExW(
        0, cls, text.c_str(), WS_CHILD | WS_VISIBLE | style, r.x, r.y, r.width, r.height, parent,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), param);
    if (child && font) SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return child;
}

void setStatus(ModelPanelState& st, const std::wstring& text) {
    SetWindowTextW(st.status, text.c_str());
}

// ---- colours ----------------------------------------------------------------------

bool isComboBox(HWND control) {
    // The buffer holds the 8 letters of the class name with room to spare. A longer class name
    // arrives cut short at 15 characters and still compares unequal.
    wchar_t cls[16] = {};
    GetClassNameW(control, cls, 16);
    return _wcsicmp(cls, L"ComboBox") == 0;
}

// Static texts and check boxes: text on the background. Edit fields, the
// drop-down lists and the selection field of a drop-down list box: text on
// the field colour.
LRESULT controlColours(ModelPanelState& st, UINT message, HDC dc, HWND control) {
    // The message alone does not settle the colour: a check box and a combo box can both ask with
    // WM_CTLCOLORSTATIC, so the control's class decides there. Edit and list messages are settled
    // by the first test and skip the class lookup.
    const bool field =
        (message != WM_CTLCOLORSTATIC && message != WM_CTLCOLORBTN) || isComboBox(control);
    SetTextColor(dc, colorOf(kColorText));
    SetBkColor(dc, colorOf(field ? kColorField : kColorBackground));
    // The brush fills the control while SetBkColor colours the cells behind the letters. Both
    // follow the same flag, otherwise the text would stand on patches of another colour.
    return reinterpret_cast<LRESULT>(field ? st.fieldBrush.get() : st.backgroundBrush.get());
}

bool isColourMessage(UINT message) {
    return message == WM_CTLCOLORSTATIC || message == WM_CTLCOLORBTN ||
           message == WM_CTLCOLOREDIT || message == WM_CTLCOLORLISTBOX;
}

// ---- the provider rows area ---------------------------------------------------------

Rect partRect(const ProviderRowLayout& l, ModelRowPart part) {
    switch (part) {
    case ModelRowPart::Off:
        return l.off;
    case ModelRowPart::Name:
        return l.name;
    case ModelRowPart::Description:
        return l.description;
    case ModelRowPart::Health:
        return l.health;
    case ModelRowPart::Priority:
        // Leaves the switch for the return below, so the function also has a result for a value
        // outside the enumeration.
        break;
    }
    return l.priority;
}

// The rows area's bar, shown only while the slots run past the bottom.
ScrollBarHost scrollBarOf(const ModelPanelState& st) {
    return {st.rowsBar, SB_CTL, false};
}

void updateScrollBar(const ModelPanelState& st) {
    showScrollModel(scrollBarOf(st), st.area.scroll);
}

// Every row control at its place for the scroll position (and at its size
// for the scale when `resize`).
void placeRows(const ModelPanelState& st, bool resize = false) {
    const Scale s = windowScale(st.window);
    // The count is room for the moves expected, so 3 rows reserve 15. A null handle here sends the
    // controls through SetWindowPos one by one instead.
    HDWP moves = BeginDeferWindowPos(static_cast<int>(st.providerRows.size()) * kModelRowPartCount);
    for (const ProviderRowControls& row : st.providerRows) {
        const ProviderRowLayout l = providerRowLayout(row.slot, s);
        for (int p = 0; p < kModelRowPartCount; ++p) {
            const ModelRowPart part = static_cast<ModelRowPart>(p);
            HWND control = row.part(part);
            if (!control) continue;
            const Rect r = modelRowInArea(st.area, partRect(l, part));
            // Scrolling changes positions alone, so the width and height passed below are ignored
            // unless resize is set.
            const UINT flags = SWP_NOZORDER | SWP_NOACTIVATE | (resize ? 0 : SWP_NOSIZE);
            // DeferWindowPos may return a different handle from the one it was given, so its
            // result has to replace the old one before the next call.
            if (moves)
                moves = DeferWindowPos(moves, control, nullptr, r.x, r.y, r.width, r.height, flags);
            else
                SetWindowPos(control, nullptr, r.x, r.y, r.width, r.height, flags);
        }
    }
    // The collected moves take effect here together, so the rows shift as one block.
    if (moves) EndDeferWindowPos(moves);
}

// The area for the panel's size and the rows' slots, with the rows in place.
void relayoutRows(ModelPanelState& st, bool resize = false) {
    RECT rc;
    GetClientRect(st.window, &rc);
    const Scale s = windowScale(st.window);
    // Comes before any placing, because the frame and the scroll offset used below are results of
    // this call. The client rectangle starts at 0,0, so right and bottom are its width and height.
    modelRowsSetView(st.area, rc.right, rc.bottom, st.slotCount, s);
    placeWindow(st.rows, st.area.frame);
    const int barWidth = scrollBarWidth(s);
    // The bar is a child of the area, so its position counts from the area's own corner. In an
    // area 600 wide, a bar 17 wide starts at 583, wherever the area lies on the panel.
    placeWindow(st.rowsBar,
                Rect{st.area.frame.width - barWidth, 0, barWidth, st.area.frame.height});
    placeRows(st, resize);
    updateScrollBar(st);
}

// Common end of every way to scroll: the callers change st.area.scroll first and pass on whether
// it moved. Without movement nothing is redrawn. RDW_UPDATENOW paints before returning, so the
// rows keep up with a quick run of scroll messages.
void scrolled(ModelPanelState& st, bool changed) {
    if (!changed) return;
    placeRows(st);
    updateScrollBar(st);
    RedrawWindow(st.rows, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

// Two separate answers come from applyScrollKey: its return value decides whether the rows move,
// and handled decides whether the caller treats the key as used up.
bool onKey(ModelPanelState& st, WPARAM key) {
    bool handled = false;
    scrolled(st, applyScrollKey(st.area.scroll, key, handled));
    return handled;
}

void showRowOf(ModelPanelState& st, HWND control) {
    // Finds the row by comparing handles. The null test keeps a message without a control handle
    // from matching a part that was never created, and a control outside the rows changes nothing.
    for (const ProviderRowControls& row : st.providerRows)
        for (HWND part : row.parts)
            if (part && part == control) {
                scrolled(st, modelRowsShowSlot(st.area, row.slot, windowScale(st.window)));
                return;
            }
}

LRESULT CALLBACK rowsProc(HWND area, UINT message, WPARAM wParam, LPARAM lParam) {
    // Stores the pointer passed as param to makeChild. Messages that arrive before this one find
    // null in the window data, which is why the uses of st below test it.
    if (message == WM_NCCREATE) {
        const auto* created = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(area, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(created->lpCreateParams));
        // The default handling must still run, since its result lets the creation go on.
        return DefWindowProcW(area, message, wParam, lParam);
    }
    // The area points at the panel's state (its creation parameter).
    auto* st = reinterpret_cast<ModelPanelState*>(GetWindowLongPtrW(area, GWLP_USERDATA));
    // Controls send colour messages to their direct parent, so those of the provider rows arrive
    // here and not at the panel.
    if (st && isColourMessage(message))
        return controlColours(*st, message, reinterpret_cast<HDC>(wParam),
                              reinterpret_cast<HWND>(lParam));
    switch (message) {
    case WM_VSCROLL:
        if (st) scrolled(*st, applyScrollBarMessage(scrollBarOf(*st), st->area.scroll, wParam));
        return 0;
    case WM_MOUSEWHEEL:
        if (st) scrolled(*st, applyWheelMessage(st->area.scroll, wParam));
        return 0;
    case WM_LBUTTONDOWN:
        // A press between the rows gives the area the keyboard and the wheel.
        SetFocus(area);
        return 0;
    case WM_KEYDOWN:
        if (st && onKey(*st, wParam)) return 0;
        break;
    case WM_COMMAND:
        // A row control that gets the keyboard (Tab) is scrolled into view.
        if (st && (HIWORD(wParam) == EN_SETFOCUS || HIWORD(wParam) == BN_SETFOCUS))
            showRowOf(*st, reinterpret_cast<HWND>(lParam));
        return 0;
    // The last message the window gets; clearing the pointer leaves nothing behind that refers to
    // the panel's state.
    case WM_NCDESTROY:
        SetWindowLongPtrW(area, GWLP_USERDATA, 0);
        break;
    default:
        break;
    }
    return DefWindowProcW(area, message, wParam, lParam);
}

void destroyProviderRows(ModelPanelState& st) {
    for (const ProviderRowControls& row : st.providerRows)
        for (HWND control : row.parts)
            if (control) DestroyWindow(control);
    // Dropping the handles together with the windows keeps placeRows and readForm from reaching
    // destroyed controls.
    st.providerRows.clear();
}

// Places the new control by the current scroll offset, so relayoutRows must already have run for
// the new slot count.
HWND makeRowPart(const ModelPanelState& st, const ProviderRowLayout& l, std::size_t slot,
                 ModelRowPart part, const wchar_t* cls, const std::wstring& text, DWORD style,
                 HFONT font) {
    return makeChild(st.rows, cls, text, style, modelRowControlId(slot, part),
                     modelRowInArea(st.area, partRect(l, part)), font);
}

// The rows of a load replace those of the one before; each provider sits in
// the slot of its position in the array, so a skipped element leaves a gap.
void buildProviderRows(ModelPanelState& st, const ModelConfig& c) {
    // Drawing is off while rows are destroyed and created, so the half-built state does not
    // flicker on the screen.
    SendMessageW(st.rows, WM_SETREDRAW, FALSE, 0);
    destroyProviderRows(st);
    // Set after the old rows are gone and before relayoutRows reads it, so the layout uses the new
    // extent and has no outdated controls to move.
    st.slotCount = c.slotCount;
    relayoutRows(st); // the slot count sets the area's extent and keeps its offset in range
    const Scale s = windowScale(st.window);
    const HFONT body = bodyFont(st.window), small = smallFont(st.window);
    // SS_NOPREFIX shows an ampersand in a server's text as it is instead of underlining the next
    // letter. SS_ENDELLIPSIS ends text too long for its place with dots.
    constexpr DWORD kLine = SS_LEFTNOWORDWRAP | SS_NOPREFIX | SS_ENDELLIPSIS;
    for (const ModelProvider& p : c.providers) {
        ProviderRowControls row;
        row.id = p.id;
        row.slot = p.slot;
        const ProviderRowLayout l = providerRowLayout(p.slot, s);
        auto set = [&row](ModelRowPart part, HWND control) {
            row.parts[static_cast<std::size_t>(part)] = control;
        };
        // BS_NOTIFY is needed for scrolling into view: without it the check box sends no
        // BN_SETFOCUS, and rowsProc would not learn that Tab reached it.
        HWND off = makeRowPart(st, l, p.slot, ModelRowPart::Off, L"BUTTON", L"",
                               BS_AUTOCHECKBOX | BS_NOTIFY | WS_TABSTOP, body);
        useClassicLook(off);
        // A tick means the provider is switched off, and readForm reads the box back in the same
        // sense.
        SendMessageW(off, BM_SETCHECK, p.disabled ? BST_CHECKED : BST_UNCHECKED, 0);
        set(ModelRowPart::Off, off);
        set(ModelRowPart::Name, makeRowPart(st, l, p.slot, ModelRowPart::Name, L"STATIC",
                                            providerNameLine(p), kLine, body));
        set(ModelRowPart::Description,
            makeRowPart(st, l, p.slot, ModelRowPart::Description, L"STATIC", providerDescription(p),
                        kLine, small));
        set(ModelRowPart::Health, makeRowPart(st, l, p.slot, ModelRowPart::Health, L"STATIC",
                                              providerHealth(p), kLine, small));
        set(ModelRowPart::Priority,
            makeRowPart(st, l, p.slot, ModelRowPart::Priority, L"EDIT", priorityText(p),
                        ES_AUTOHSCROLL | WS_TABSTOP, body));
        // Appended in the order of c.providers, the order assignmentBox uses for its entries;
        // readForm relies on the two matching.
        st.providerRows.push_back(std::move(row));
    }
    SendMessageW(st.rows, WM_SETREDRAW, TRUE, 0);
    updateScrollBar(st);
    // Nothing was painted while drawing was off, so the area and all its children are invalidated
    // explicitly.
    RedrawWindow(st.rows, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_FRAME);
}

// ---- loading and saving ------------------------------------------------------------

void fillModelBox(HWND box, const ModelBox& content) {
    // Resetting also empties the edit field, so the text is set last. It may be a model that is
    // not in the list, as the box accepts typed text.
    SendMessageW(box, CB_RESETCONTENT, 0, 0);
    for (const std::wstring& entry : content.entries)
        SendMessageW(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry.c_str()));
    SetWindowTextW(box, content.text.c_str());
}

void fillAssignmentBox(HWND box, const AssignmentBox& content) {
    SendMessageW(box, CB_RESETCONTENT, 0, 0);
    for (const std::wstring& entry : content.entries)
        SendMessageW(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry.c_str()));
    // The selected index is the only link between an entry and its provider: 0 is the automatic
    // choice and k the k-th row. A sorting style on this box would break that link.
    SendMessageW(box, CB_SETCURSEL, static_cast<WPARAM>(content.selected), 0);
}

void applyConfig(ModelPanelState& st, std::string_view reply) {
    // The rows and the assignment entries are built from this one record, so entry k belongs to
    // providerRows[k - 1]. With providers in slots 0 and 3, a function pinned to the second shows
    // entry 2, not 3.
    const ModelConfig c = readModelConfig(reply);
    for (std::size_t f = 0; f < kModelFunctionCount; ++f) {
        fillModelBox(st.functions[f].primary, modelBox(c, f, false));
        fillModelBox(st.functions[f].fallback, modelBox(c, f, true));
    }
    buildProviderRows(st, c);
    for (std::size_t f = 0; f < kModelFunctionCount; ++f)
        fillAssignmentBox(st.functions[f].assignment, assignmentBox(c, f));
}

void enableSave(ModelPanelState& st) {
    EnableWindow(st.save, st.loaded ? TRUE : FALSE);
}

void onLoaded(ModelPanelState& st, const std::string& reply) {
    // Without a configuration everything stays as it was, unsaved edits included.
    const ModelLoad load = readModelLoad(reply);
    if (load.loaded) {
        applyConfig(st, reply);
        // Never set back to false: when a later refresh fails, the controls still hold the last
        // configuration and can be saved.
        st.loaded = true;
        enableSave(st);
    }
    // Written after the controls are filled, and also for a failed load, where it is the one thing
    // that changes.
    setStatus(st, load.status);
}

// Collects what the controls show now, edited or not. Function entries keep the order of
// kModelFunctions and rows that of providerRows, so each assignment index still points at the
// right row.
ModelFormValues readForm(const ModelPanelState& st) {
    ModelFormValues v;
    for (std::size_t f = 0; f < kModelFunctionCount; ++f) {
        const FunctionControls& c = st.functions[f];
        v.functions[f].primary = windowText(c.primary);
        v.functions[f].fallback = windowText(c.fallback);
        // CB_ERR (no selection) reads as "自动分配".
        v.functions[f].assignment =
            static_cast<int>(SendMessageW(c.assignment, CB_GETCURSEL, 0, 0));
    }
    for (const ProviderRowControls& row : st.providerRows) {
        ModelFormValues::Row r;
        r.id = row.id;
        // Compared with BST_CHECKED because the message returns a state, not a truth value.
        r.off = SendMessageW(row.part(ModelRowPart::Off), BM_GETCHECK, 0, 0) == BST_CHECKED;
        r.priority = windowText(row.part(ModelRowPart::Priority));
        v.rows.push_back(std::move(r));
    }
    return v;
}

// Both functions capture nothing and post the same message, so the panel's state is touched in
// onLoaded alone. The empty string posted by the second is read there as no answer.
void startLoad(ModelPanelState& st) {
    const bool started = runBackground(
        st.window, std::string(kModelConfigPath),
        [](HWND window, const std::string& path) {
            post<MsgModelConfigLoaded>(window, 0, adminGet(path));
        },
        [](HWND window, const std::string&) {
            post<MsgModelConfigLoaded>(window, 0, std::string());
        });
    // Without a started task no message will come, so the status for an empty answer is shown
    // directly.
    if (!started) setStatus(st, loadStatusText({}));
}

void startSave(ModelPanelState& st) {
    // The disabled button does not cover every path: saveModelConfig reaches this function without
    // a click.
    if (!st.loaded) {
        // The controls hold nothing loaded: nothing is sent.
        setStatus(st, kModelSaveNotLoaded);
        return;
    }
    // The body is complete before the task starts, so edits made while the save is under way do
    // not change what is sent.
    std::string body = modelSaveBody(readForm(st));
    // Shown before the task starts, so that the outcome or the failure text below replaces it and
    // not the other way round.
    setStatus(st, kModelSaving);
    const bool started = runBackground(
        st.window, std::move(body),
        [](HWND window, const std::string& sent) {
            SaveOutcome outcome = readSaveReply(adminPostResult(kModelConfigPath, sent));
            // Taken from outcome before it is moved into the message in the next statement.
            const WPARAM failed = outcome.ok ? 0 : 1;
            post<MsgModelConfigSaved>(window, failed, std::move(outcome));
        },
        [](HWND window, const std::string&) {
            post<MsgModelConfigSaved>(window, 1, readSaveReply(HttpResult{}));
        });
    // Like an exchange that got no answer.
    if (!started) setStatus(st, readSaveReply(HttpResult{}).text);
}

// ---- the panel ----------------------------------------------------------------------

void createControls(ModelPanelState& st) {
    HWND w = st.window;
    const ModelPanelLayout l = modelPanelLayout(windowScale(w));
    // The local names hide the functions of the same name, hence the qualified calls.
    const HFONT bodyFont = zel::bodyFont(w), smallFont = zel::smallFont(w);
    st.refresh = makeChild(w, L"BUTTON", L"刷新", BS_OWNERDRAW | WS_TABSTOP, kModelRefreshButton,
                           l.refresh, bodyFont);
    st.save = makeChild(w, L"BUTTON", L"保存配置", BS_OWNERDRAW | WS_TABSTOP, kModelSaveButton,
                        l.save, bodyFont);
    st.status = makeChild(w, L"STATIC", L"", SS_LEFTNOWORDWRAP | SS_NOPREFIX | SS_ENDELLIPSIS,
                          kModelStatusLine, l.status, smallFont);
    for (std::size_t r = 0; r < kModelFunctionCount; ++r) {
        FunctionControls& c = st.functions[r];
        const ModelFunctionRowLayout& row = l.functions[r];
        c.label = makeChild(w, L"STATIC", std::wstring(kModelFunctions[r].label),
                            SS_LEFT | SS_NOPREFIX, modelFunctionLabelId(r), row.label, bodyFont);
        c.primary =
            makeChild(w, L"COMBOBOX", L"", CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_VSCROLL | WS_TABSTOP,
                      modelPrimaryBoxId(r), row.primary, bodyFont);
        c.fallback =
            makeChild(w, L"COMBOBOX", L"", CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_VSCROLL | WS_TABSTOP,
                      modelFallbackBoxId(r), row.fallback, bodyFont);
        c.assignment = makeChild(w, L"COMBOBOX", L"", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP,
                                 modelAssignmentBoxId(r), row.assignment, bodyFont);
    }
    enableSave(st); // not before the first configuration has arrived
    st.header = makeChild(w, L"STATIC", kModelProviderHeader, SS_LEFT | SS_NOPREFIX,
                          kModelHeaderLabel, l.providerHeader, bodyFont);
    // Created with an empty rectangle, as relayoutRows below gives it its place. The last argument
    // is the state pointer rowsProc stores, and WS_CLIPCHILDREN keeps the area from erasing over
    // its row controls.
    st.rows =
        makeChild(w, kRowsClassName, L"", WS_CLIPCHILDREN, kModelRowsArea, Rect{}, nullptr, &st);
    st.rowsBar = createScrollBar(st.rows, kModelRowsBar);
    // Needs the area and its bar to exist. No slots are known yet, so this lays out an empty area.
    relayoutRows(st);
}

// The fixed controls at their places for the scale (the rows follow).
void placeControls(ModelPanelState& st) {
    const ModelPanelLayout l = modelPanelLayout(windowScale(st.window));
    placeWindow(st.refresh, l.refresh);
    placeWindow(st.save, l.save);
    placeWindow(st.status, l.status);
    for (std::size_t r = 0; r < kModelFunctionCount; ++r) {
        const FunctionControls& c = st.functions[r];
        placeWindow(c.label, l.functions[r].label);
        placeWindow(c.primary, l.functions[r].primary);
        placeWindow(c.fallback, l.functions[r].fallback);
        placeWindow(c.assignment, l.functions[r].assignment);
    }
    placeWindow(st.header, l.providerHeader);
    // The true flag gives the existing row controls new sizes as well, since a change of scale
    // alters both place and size.
    relayoutRows(st, true);
}

// Both buttons are owner-drawn, so Windows paints neither and asks for it through WM_DRAWITEM.
void paintButton(const DRAWITEMSTRUCT& item) {
    // The save button is grey while it cannot be used.
    const bool accent =
        item.CtlID == static_cast<UINT>(kModelSaveButton) && (item.itemState & ODS_DISABLED) == 0;
    paintOwnerButton(item, accent ? kColorAccent : kColorField);
}

void ModelPanelState::onCreate() {
    // Must precede the load: a task that fails to start writes to the status line at once.
    createControls(*this);
    startLoad(*this);
}

void ModelPanelState::onScaleChanged() {
    placeControls(*this);
}

void ModelPanelState::onDestroy() {
    // Answers still queued for the panel would be lost with it, unfreed.
    releaseQueued(window);
}

bool ModelPanelState::onMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    if (isColourMessage(message)) {
        result = controlColours(*this, message, reinterpret_cast<HDC>(wParam),
                                reinterpret_cast<HWND>(lParam));
        return true;
    }
    switch (message) {
    case WM_SIZE:
        // The fixed controls depend on the scale alone, so a new window size concerns just the
        // rows area.
        relayoutRows(*this);
        return true;
    case WM_DRAWITEM:
        paintButton(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
        result = TRUE;
        return true;
    case WM_COMMAND:
        // Choices and typing in the boxes need no handling when they happen, because readForm
        // reads the controls at the time of saving.
        if (HIWORD(wParam) != BN_CLICKED) return false;
        if (LOWORD(wParam) == kModelRefreshButton) startLoad(*this);
        if (LOWORD(wParam) == kModelSaveButton) startSave(*this);
        return true;
    case WM_MOUSEWHEEL:
        // The provider rows are the one thing on the panel that scrolls.
        scrolled(*this, applyWheelMessage(area.scroll, wParam));
        return true;
    case WM_LBUTTONDOWN:
        SetFocus(window);
        return true;
    case WM_KEYDOWN:
        return onKey(*this, wParam);
    case MsgModelConfigLoaded::id:
        // A successful answer overwrites unsaved edits, whichever way the load was started.
        if (auto reply = take<MsgModelConfigLoaded>(lParam)) onLoaded(*this, *reply);
        return true;
    case MsgModelConfigSaved::id:
        if (auto outcome = take<MsgModelConfigSaved>(lParam)) setStatus(*this, outcome->text);
        return true;
    default:
        return false;
    }
}

// The brush stays for the life of the classes, which is the process's.
HBRUSH classBackground() {
    static UniqueBrush background = solidBrush(kColorBackground);
    return background.get();
}

// Holds the panel's handle without destroying it; loading and saving stay with the panel's own
// state.
class ModelConfigView final : public ContentView {
  public:
    explicit ModelConfigView(HWND panel) : panel_(panel) {}
    HWND window() const override { return panel_; }
    // The panel loaded when it was made; showing it again keeps what it shows.
    void open(const std::string&) override {}
    void refresh(const std::string&) override { loadModelConfig(panel_); }

  private:
    HWND panel_;
};

} // namespace

HWND createModelPanel(HWND parent) {
    // Registered before the panel is made, because the panel creates a child of this class while
    // setting itself up, and CreateWindowExW fails for an unknown class.
    registerWindowClass(kRowsClassName, rowsProc, classBackground());
    RECT rc{};
    GetClientRect(parent, &rc);
    // Hands over ownership of the state. WS_VISIBLE is left out of the style here, unlike for the
    // controls made by makeChild.
    return createViewWindow(std::make_unique<ModelPanelState>(),
                            ViewClass{kClassName, nullptr, classBackground()}, parent,
                            WS_CHILD | WS_CLIPCHILDREN, Rect{0, 0, rc.right, rc.bottom});
}

void loadModelConfig(HWND panel) {
    // Does nothing when the window has no panel state.
    if (ModelPanelState* st = stateOf(panel)) startLoad(*st);
}

void saveModelConfig(HWND panel) {
    if (ModelPanelState* st = stateOf(panel)) startSave(*st);
}

std::unique_ptr<ContentView> makeModelConfigView(HWND frame) {
    HWND panel = createModelPanel(frame);
    // A failed creation is passed on as null, so no view is ever built around a missing window.
    if (!panel) return nullptr;
    return std::make_unique<ModelConfigView>(panel);
}

} // namespace zel
