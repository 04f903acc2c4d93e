// The list panel (class ZelListPanel): a column of two-line cards under an
// optional header button. Presses go to the parent as MSG_ROW_ACTION.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "ui/list_row.h"

namespace zel {

inline constexpr int kListHeaderButtonId = 111;

// A visible child of `frame`, at first as large as the frame's client area.
HWND createListPanel(HWND frame);
void setListButton(HWND panel, const std::wstring& text, bool shown);
void setListRows(HWND panel, std::vector<ListRow> rows);

// For tests and the frame: what the panel holds.
const std::vector<ListRow>* listPanelRows(HWND panel);
bool listPanelButtonShown(HWND panel);
int listPanelScrollOffset(HWND panel);

} // namespace zel
