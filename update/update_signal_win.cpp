#include "update/update_signal_win.h"

#include "core/handle_win.h"

#include <sddl.h>

#include <vector>

namespace zel {

namespace {

constexpr wchar_t kRestoredVariable[] = L"ZEL_UPDATE_RESTORED";

// The signed-in user's SID as text ("S-1-5-21-…"); empty when unknown.
std::wstring userSid() {
    HANDLE raw = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw)) return {};
    UniqueHandle token(raw);
    DWORD size = 0;
    GetTokenInformation(raw, TokenUser, nullptr, 0, &size);
    if (size == 0) return {};
    std::vector<unsigned char> buffer(size);
    if (!GetTokenInformation(raw, TokenUser, buffer.data(), size, &size)) return {};
    wchar_t* text = nullptr;
    if (!ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text))
        return {};
    UniqueLocal owned(text);
    return text;
}

// "Local\ZelWallUpdateStarted-<user SID>-<process id>": in the session's own
// namespace, and different for every user and every start.
std::wstring startedEventName(const std::wstring& sid, DWORD pid) {
    return L"Local\\ZelWallUpdateStarted-" + sid + L"-" + std::to_wstring(pid);
}

bool startProcess(const std::wstring& exe, DWORD flags, PROCESS_INFORMATION& pi) {
    std::wstring line = L"\"" + exe + L"\"";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    return CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, FALSE, flags, nullptr,
                          nullptr, &si, &pi) != 0;
}

} // namespace

NewBuildStart startBuildAndWaitForSign(const std::wstring& exe, DWORD waitMs) {
    const std::wstring sid = userSid();
    if (sid.empty()) return NewBuildStart::NotStarted;
    PROCESS_INFORMATION pi{};
    // Suspended until the sign exists: its name needs the new process's id.
    if (!startProcess(exe, CREATE_SUSPENDED, pi)) return NewBuildStart::NotStarted;
    UniqueHandle process(pi.hProcess);
    UniqueHandle thread(pi.hThread);

    // Only this user may open the sign. One that exists already was made by
    // someone else, who could set it: the new build is not trusted then.
    const std::wstring sddl = L"D:P(A;;GA;;;" + sid + L")";
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    UniqueHandle sign;
    if (ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                             &descriptor, nullptr)) {
        UniqueLocal ownedDescriptor(descriptor);
        SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
        sign.reset(
            CreateEventW(&attributes, TRUE, FALSE, startedEventName(sid, pi.dwProcessId).c_str()));
        if (sign && GetLastError() == ERROR_ALREADY_EXISTS) sign.reset();
    }
    if (!sign) {
        TerminateProcess(process.get(), 1);
        WaitForSingleObject(process.get(), 10000);
        return NewBuildStart::NoSign;
    }
    ResumeThread(thread.get());

    // The sign first: a build that signs and then ends soon counts as up.
    HANDLE waits[2] = {sign.get(), process.get()};
    switch (WaitForMultipleObjects(2, waits, FALSE, waitMs)) {
    case WAIT_OBJECT_0:
        return NewBuildStart::Up;
    case WAIT_OBJECT_0 + 1:
        return NewBuildStart::EndedFirst;
    default:
        TerminateProcess(process.get(), 1);
        WaitForSingleObject(process.get(), 10000);
        return NewBuildStart::NoSign;
    }
}

bool startRestoredBuild(const std::wstring& exe) {
    SetEnvironmentVariableW(kRestoredVariable, L"1");
    PROCESS_INFORMATION pi{};
    const bool started = startProcess(exe, 0, pi);
    SetEnvironmentVariableW(kRestoredVariable, nullptr);
    if (!started) return false;
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return true;
}

bool signalUpdateStarted() {
    const std::wstring sid = userSid();
    if (sid.empty()) return false;
    UniqueHandle sign(OpenEventW(EVENT_MODIFY_STATE, FALSE,
                                 startedEventName(sid, GetCurrentProcessId()).c_str()));
    return sign && SetEvent(sign.get()) != 0;
}

bool takeRestoredNote() {
    wchar_t value[8] = {};
    const DWORD n = GetEnvironmentVariableW(kRestoredVariable, value, 8);
    SetEnvironmentVariableW(kRestoredVariable, nullptr);
    return n == 1 && value[0] == L'1';
}

} // namespace zel
