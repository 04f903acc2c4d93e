#include "ui/lists/list_export_win.h"

#include "ui/lists/csv_export.h"

#include <commdlg.h>

#include <algorithm>

namespace zel {

namespace {

std::wstring folderOf(const std::wstring& path) {
    const std::size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring(L".") : path.substr(0, slash + 1);
}

DWORD writeAll(HANDLE file, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        DWORD n = 0;
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 20));
        if (!WriteFile(file, bytes.data() + done, want, &n, nullptr)) return GetLastError();
        if (n == 0) return ERROR_WRITE_FAULT;
        done += n;
    }
    return FlushFileBuffers(file) ? 0 : GetLastError();
}

} // namespace

DWORD writeWholeFile(const std::wstring& path, const std::string& bytes) {
    // A new file of its own beside the target, so nothing of anyone's is overwritten meanwhile.
    wchar_t temp[MAX_PATH + 1] = {};
    if (!GetTempFileNameW(folderOf(path).c_str(), L"zel", 0, temp)) return GetLastError();
    DWORD error = 0;
    HANDLE file = CreateFileW(temp, GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = GetLastError();
    } else {
        error = writeAll(file, bytes);
        CloseHandle(file);
    }
    if (error == 0 &&
        !MoveFileExW(temp, path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        error = GetLastError();
    if (error != 0) DeleteFileW(temp);
    return error;
}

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
    if (!GetSaveFileNameW(&ofn)) return false;
    const std::wstring path(buffer.c_str());
    const DWORD error = writeWholeFile(path, document);
    if (error == 0) return true;
    MessageBoxW(IsWindow(owner) ? owner : nullptr,
                (L"导出失败：" + exportFailureReason(error)).c_str(), L"导出",
                MB_OK | MB_ICONWARNING);
    return false;
}

} // namespace zel
