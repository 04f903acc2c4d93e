// The swap on the real file system: the verified download takes the place of
// a running executable (a suspended copy of the stand-in) in folders whose
// names a command interpreter would misread, a file held open makes the swap
// fail with everything left as it was, a new build that cannot start brings
// the old one back, and the build set aside goes once it has ended.
#include "update/update_swap_win.h"

#include "update_env_win.h"
#include "support/devserver_wait_win.h"

#include <gtest/gtest.h>

using namespace zel;
using namespace zeltest;

namespace {

bool exists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string bytesOf(const std::wstring& path) {
    std::string bytes;
    readBytes(path, bytes);
    return bytes;
}

// A program started suspended from a file: its image is mapped, as the
// running console's is, and it runs no code.
struct Suspended {
    PROCESS_INFORMATION pi{};
    bool start(const std::wstring& exe) {
        STARTUPINFOW si{};
        si.cb = sizeof si;
        std::wstring line = L"\"" + exe + L"\"";
        return CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED,
                              nullptr, nullptr, &si, &pi) != 0;
    }
    void end() {
        if (!pi.hProcess) return;
        TerminateProcess(pi.hProcess, 1);
        WaitForSingleObject(pi.hProcess, 60000);
        CloseHandle(pi.hProcess);
        CloseHandle(pi.hThread);
        pi = {};
    }
    ~Suspended() { end(); }
};

// A file held open for reading without delete sharing: it cannot be renamed,
// and nothing can be renamed onto it.
struct Held {
    HANDLE h = INVALID_HANDLE_VALUE;
    explicit Held(const std::wstring& path)
        : h(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                        FILE_ATTRIBUTE_NORMAL, nullptr)) {}
    ~Held() {
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    }
};

// The old build as the console runs it: zelwall.exe, its image mapped; the
// stand-in leaves its marker beside itself when started.
class UpdateSwapRun : public ::testing::TestWithParam<const char*> {
  protected:
    void SetUp() override {
        keys_ = UpdateKeys::load();
        ASSERT_TRUE(keys_.complete());
        SetEnvironmentVariableW(L"ZEL_UPDATE_STANDIN_MARKER", nullptr);
        folder_ = freshFolder(GetParam());
        paths_ = updateSwapPaths(toUtf8(exe()));
        ASSERT_TRUE(writeBytes(exe(), keys_.older));
        ASSERT_TRUE(writeBytes(download(), keys_.standin));
        ASSERT_TRUE(running_.start(exe()));
    }

    std::wstring exe() const { return folder_ + L"\\zelwall.exe"; }
    std::wstring download() const { return folder_ + L"\\update-new.exe"; }
    std::wstring aside() const { return folder_ + L"\\update-old.exe"; }
    std::wstring marker() const { return folder_ + L"\\update-standin.marker"; }
    // The stand-in's line, once it is written whole.
    bool markerWritten() const {
        const std::string bytes = bytesOf(marker());
        return !bytes.empty() && bytes.back() == '\n';
    }

    UpdateKeys keys_;
    std::wstring folder_;
    SwapPaths paths_;
    Suspended running_;
};

TEST_P(UpdateSwapRun, TheNewBuildTakesThePlaceOfTheRunningOneAndStarts) {
    ASSERT_EQ(swapInDownload(paths_, systemSwapFiles()), SwapOutcome::Swapped);
    EXPECT_TRUE(bytesOf(exe()) == keys_.standin);
    EXPECT_TRUE(bytesOf(aside()) == keys_.older);
    EXPECT_FALSE(exists(download()));
    EXPECT_FALSE(exists(marker())); // nothing starts before the running build has ended

    // The running build ends, and its last step starts the new one.
    running_.end();
    setPendingUpdate(paths_);
    EXPECT_EQ(startPendingUpdate(), RestartOutcome::NewBuild);
    EXPECT_EQ(startPendingUpdate(), RestartOutcome::Nothing); // once only
    ASSERT_TRUE(waitFor([&] { return markerWritten(); }, 60000)) << "the new build did not start";
    const std::string line = readText(marker());
    EXPECT_EQ(line.rfind("started ", 0), 0u) << line;
    EXPECT_NE(line.find(toUtf8(exe())), std::string::npos) << line;

    // The build started removes the one set aside.
    removeSetAsideBuildBeside(exe());
    EXPECT_TRUE(waitFor([&] { return !exists(aside()); }, 60000));
    EXPECT_EQ(listFolder(folder_),
              (std::vector<std::wstring>{L"update-standin.marker", L"zelwall.exe"}));
}

TEST_P(UpdateSwapRun, AHeldExecutableLeavesEverythingAsItWas) {
    {
        Held held(exe());
        ASSERT_NE(held.h, INVALID_HANDLE_VALUE);
        EXPECT_EQ(swapInDownload(paths_, systemSwapFiles()), SwapOutcome::Unchanged);
    }
    EXPECT_TRUE(bytesOf(exe()) == keys_.older);
    EXPECT_TRUE(bytesOf(download()) == keys_.standin); // the download is kept
    EXPECT_FALSE(exists(aside()));
}

TEST_P(UpdateSwapRun, AHeldDownloadPutsTheRunningBuildBack) {
    {
        Held held(download());
        ASSERT_NE(held.h, INVALID_HANDLE_VALUE);
        EXPECT_EQ(swapInDownload(paths_, systemSwapFiles()), SwapOutcome::PutBack);
    }
    EXPECT_TRUE(bytesOf(exe()) == keys_.older);
    EXPECT_TRUE(bytesOf(download()) == keys_.standin);
    EXPECT_FALSE(exists(aside()));
    // The running build is still the executable: a later swap works.
    EXPECT_EQ(swapInDownload(paths_, systemSwapFiles()), SwapOutcome::Swapped);
}

TEST_P(UpdateSwapRun, ANewBuildThatCannotStartBringsTheOldOneBack) {
    // The "old build" here is the stand-in, which leaves its marker when it
    // starts again; the "new build" is not a program at all.
    running_.end();
    ASSERT_TRUE(writeBytes(exe(), keys_.standin));
    ASSERT_TRUE(writeBytes(download(), "not a program"));
    ASSERT_TRUE(running_.start(exe()));
    ASSERT_EQ(swapInDownload(paths_, systemSwapFiles()), SwapOutcome::Swapped);
    running_.end();

    setPendingUpdate(paths_);
    EXPECT_EQ(startPendingUpdate(), RestartOutcome::OldBuild);
    ASSERT_TRUE(waitFor([&] { return markerWritten(); }, 60000)) << "the old build did not start";
    EXPECT_TRUE(bytesOf(exe()) == keys_.standin);
    EXPECT_EQ(bytesOf(download()), "not a program");
    EXPECT_FALSE(exists(aside()));
}

// Names that a command interpreter would split, expand or misread.
INSTANTIATE_TEST_SUITE_P(Folders, UpdateSwapRun,
                         ::testing::Values("plain", "zel wall (2)",
                                           "泽澜墙 主控 %PATH% 100% & ^ ! (新)"));

TEST(UpdateSetAside, RemovedOnceTheOldBuildHasEnded) {
    const UpdateKeys keys = UpdateKeys::load();
    ASSERT_TRUE(keys.complete());
    const std::wstring folder = freshFolder("set aside");
    const std::wstring aside = folder + L"\\update-old.exe";
    ASSERT_TRUE(writeBytes(aside, keys.standin));
    Suspended old;
    ASSERT_TRUE(old.start(aside)); // still ending while the new build starts

    removeSetAsideBuildBeside(folder + L"\\zelwall.exe");
    EXPECT_TRUE(exists(aside));
    old.end();
    EXPECT_TRUE(waitFor([&] { return !exists(aside); }, 60000));

    // Nothing set aside: nothing happens.
    removeSetAsideBuildBeside(folder + L"\\zelwall.exe");
    EXPECT_TRUE(listFolder(folder).empty());
}

} // namespace
