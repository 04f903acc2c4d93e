/*
 * Runs one export from start to finish: proposes a dated file name, asks for the path, hands the
 * finished text to replaceFileWhole, and turns a failed write's system error into a message. Only
 * a completed write returns true.
 */
#include "ui/lists/list_export_win.h"

#include "core/settings_store.h"
#include "core/text.h"
#include "ui/lists/csv_export.h"

#include <commdlg.h>

namespace zel {

std::wstring exportFailureReason(DWORD error) {
    switch (error) {
    case ERROR_ACCESS_DENIED:
        // Also what replacing a file another program holds open gives.
        return L"文件只读、正被其他程序使用或没有写入权限";
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return L"文件正被其他程序使用";
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return L"磁盘空间不足";
    case ERROR_PATH_NOT_FOUND:
    case ERROR_FILE_NOT_FOUND:
        return L"找不到该文件夹";
    case ERROR_INVALID_NAME:
        return L"文件名无效";
    case ERROR_WRITE_PROTECT:
        return L"磁盘处于写保护状态";
    default:
        return L"错误代码 " + std::to_wstring(error);
    }
}

bool saveListExport(HWND owner, const std::wstring& title, const std::string& document) {
    SYSTEMTIME today{};
    GetLocalTime(&today);
    std::wstring buffer = exportFileName(title, today.wYear, today.wMonth, today.wDay);
    // The dialog reads the proposed name from this buffer and writes the chosen path back into it,
    // so the name stays in front and zeros fill the rest.
    buffer.resize(32768, L'\0');
    static const wchar_t kFilter[] = L"CSV 文件 (*.csv)\0*.csv\0所有文件 (*.*)\0*.*\0";
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner;
    ofn.lpstrFilter = kFilter;
    ofn.lpstrFile = buffer.data();
    ofn.nMaxFile = static_cast<DWORD>(buffer.size());
    ofn.lpstrTitle = L"导出";
    ofn.lpstrDefExt = L"csv";
    ofn.Flags =
        OFN_EXPLORER | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_HIDEREADONLY;
    // A cancelled dialog ends here with no message.
    if (!GetSaveFileNameW(&ofn)) return false;
    // Stops at the first zero, dropping the padding.
    const std::wstring path(buffer.c_str());
    const SaveResult written = replaceFileWhole(toUtf8(path), document);
    if (written) return true;
    // The dialog runs its own message loop, so the owner may have been destroyed by now.
    MessageBoxW(IsWindow(owner) ? owner : nullptr,
                (L"导出失败：" + exportFailureReason(written.systemError)).c_str(), L"导出",
                MB_OK | MB_ICONWARNING);
    return false;
}

} // namespace zel
