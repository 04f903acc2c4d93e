// The generated script run by the real command interpreter: it ends the old
// process, puts the new build in its place, starts it and removes both of its
// files. The "old process" is a suspended copy of the stand-in; the new build
// is the signed stand-in, which leaves a marker beside itself when it starts.
#include "update/update_download_win.h"

#include "update_env_win.h"
#include "support/devserver_wait_win.h"

#include <gtest/gtest.h>

using namespace zel;
using namespace zeltest;

namespace {

struct ProcessHandles {
    PROCESS_INFORMATION pi{};
    ~ProcessHandles() {
        if (pi.hProcess) {
            TerminateProcess(pi.hProcess, 1);
            CloseHandle(pi.hProcess);
            CloseHandle(pi.hThread);
        }
    }
};

bool exists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

class UpdateScriptRun : public ::testing::TestWithParam<const char*> {};

TEST_P(UpdateScriptRun, ReplacesTheExecutableAndStartsTheNewBuild) {
    const UpdateKeys keys = UpdateKeys::load();
    ASSERT_TRUE(keys.complete());
    SetEnvironmentVariableW(L"ZEL_UPDATE_STANDIN_MARKER", nullptr);

    const std::wstring folder = freshFolder(GetParam());
    const std::wstring exe = folder + L"\\zelwall.exe";
    const std::wstring running = folder + L"\\running.exe";
    ASSERT_TRUE(writeBytes(exe, "the old build"));
    ASSERT_TRUE(writeBytes(running, keys.standin));
    ProcessHandles old;
    STARTUPINFOW si{};
    si.cb = sizeof si;
    std::wstring command = L"\"" + running + L"\"";
    ASSERT_TRUE(CreateProcessW(running.c_str(), command.data(), nullptr, nullptr, FALSE,
                               CREATE_SUSPENDED, nullptr, folder.c_str(), &si, &old.pi));

    UpdatePlace place;
    place.exePath = exe;
    place.pid = old.pi.dwProcessId;
    place.publicKey = keys.releaseKey;
    auto fetch = [&](const UpdateProgress&) {
        HttpResult r;
        r.status = 200;
        r.body = keys.standin;
        r.complete = true;
        return r;
    };
    UpdateDownloadResult r = downloadUpdate(fetch, keys.releaseSig, place);
    ASSERT_EQ(r.outcome, UpdateOutcome::Ready) << r.text;
    ASSERT_TRUE(startUpdateScript(r.scriptPath));

    EXPECT_EQ(WaitForSingleObject(old.pi.hProcess, 60000), WAIT_OBJECT_0)
        << "the script did not end the old process";
    const std::wstring marker = folder + L"\\update-standin.marker";
    ASSERT_TRUE(waitFor([&] { return exists(marker); }, 60000)) << "the new build did not start";
    EXPECT_TRUE(waitFor(
        [&] { return !exists(folder + L"\\update.bat") && !exists(folder + L"\\update-new.exe"); },
        60000));
    std::string now;
    ASSERT_TRUE(readBytes(exe, now));
    EXPECT_TRUE(now == keys.standin);
    std::string line = readText(marker);
    EXPECT_EQ(line.rfind("started ", 0), 0u) << line;
    EXPECT_NE(line.find("zelwall.exe"), std::string::npos) << line;
}

// A folder with characters outside ASCII is left out: the command
// interpreter reads the UTF-8 script in its own code page.
INSTANTIATE_TEST_SUITE_P(Folders, UpdateScriptRun, ::testing::Values("zel wall (2)", "plain"));

} // namespace
