// The swap on the real file system: the verified download, held since it was
// made, takes the place of a running executable (a suspended copy of a
// stand-in) in folders whose names a command interpreter would misread; the
// new build is started and must give its sign, or the old one goes back and
// starts again; a swap that cannot be made is undone, or said truthfully and
// repaired later; what a crash leaves goes at the next start.
#include "update/update_swap_win.h"

#include "update/update_signal_win.h"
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

// A file held open without delete sharing (an existing one for reading, a
// new one for writing): it cannot be renamed, and nothing can be renamed
// onto it.
struct Held {
    HANDLE h = INVALID_HANDLE_VALUE;
    explicit Held(const std::wstring& path, DWORD disposition = OPEN_EXISTING)
        : h(CreateFileW(path.c_str(),
                        disposition == OPEN_EXISTING ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE,
                        FILE_SHARE_READ, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr)) {}
    void release() {
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
        h = INVALID_HANDLE_VALUE;
    }
    ~Held() { release(); }
};

// The update files in a folder besides the program and the marker.
std::vector<std::wstring> leftBehind(const std::wstring& folder) {
    std::vector<std::wstring> names;
    for (const std::wstring& name : listFolder(folder))
        if (name != L"zelwall.exe" && name != L"update-standin.marker") names.push_back(name);
    return names;
}

// The old build as the console runs it: zelwall.exe, its image mapped; the
// download held beside it. Both are stand-ins, which leave a line in the
// marker beside them when started.
class UpdateSwapRun : public ::testing::TestWithParam<const char*> {
  protected:
    void SetUp() override {
        keys_ = UpdateKeys::load();
        ASSERT_TRUE(keys_.complete());
        SetEnvironmentVariableW(L"ZEL_UPDATE_STANDIN_MARKER", nullptr);
        SetEnvironmentVariableW(L"ZEL_UPDATE_STANDIN_SILENT", nullptr);
        folder_ = freshFolder(GetParam());
        ASSERT_TRUE(writeBytes(exe(), keys_.older));
        hold(keys_.standin);
        ASSERT_TRUE(running_.start(exe()));
    }

    // The download, held as the console holds a verified one.
    void hold(const std::string& bytes) {
        download_ = HeldDownload::create(exe());
        ASSERT_TRUE(download_.isOpen());
        ASSERT_TRUE(download_.write(bytes));
        paths_ = updateSwapPaths(toUtf8(exe()), toUtf8(download_.path()));
    }

    std::wstring exe() const { return folder_ + L"\\zelwall.exe"; }
    std::wstring aside() const { return folder_ + L"\\update-old.exe"; }
    std::wstring marker() const { return folder_ + L"\\update-standin.marker"; }
    // The stand-ins' lines, once `count` are written whole.
    std::vector<std::string> markerLines(std::size_t count) const {
        std::vector<std::string> lines;
        if (!waitFor(
                [&] {
                    const std::string bytes = bytesOf(marker());
                    lines.clear();
                    std::size_t from = 0, end = 0;
                    while ((end = bytes.find("\r\n", from)) != std::string::npos) {
                        lines.push_back(bytes.substr(from, end - from));
                        from = end + 2;
                    }
                    return lines.size() >= count;
                },
                60000))
            lines.clear();
        return lines;
    }

    UpdateKeys keys_;
    std::wstring folder_;
    HeldDownload download_;
    SwapPaths paths_;
    Suspended running_;
};

TEST_P(UpdateSwapRun, TheNewBuildTakesThePlaceOfTheRunningOneAndComesUp) {
    ASSERT_EQ(swapInDownload(paths_, systemSwapFiles(download_)), SwapOutcome::Swapped);
    EXPECT_TRUE(bytesOf(exe()) == keys_.standin);
    EXPECT_TRUE(bytesOf(aside()) == keys_.older);
    EXPECT_EQ(leftBehind(folder_), std::vector<std::wstring>{L"update-old.exe"});
    EXPECT_FALSE(exists(marker())); // nothing starts before the running build has ended

    // The running build ends, and its last step starts the new one, which
    // gives its sign.
    running_.end();
    setPendingUpdate(paths_);
    const PendingUpdateEnd end = startPendingUpdate();
    EXPECT_TRUE(end.pending);
    EXPECT_EQ(end.outcome, RestartOutcome::NewBuild);
    EXPECT_EQ(end.text, "");
    EXPECT_FALSE(startPendingUpdate().pending); // once only
    const std::vector<std::string> lines = markerLines(1);
    ASSERT_EQ(lines.size(), 1u) << "the new build did not start";
    EXPECT_EQ(lines[0].rfind("started ", 0), 0u) << lines[0];
    const std::string path = toUtf8(exe());
    ASSERT_GT(lines[0].size(), path.size());
    EXPECT_EQ(lines[0].substr(lines[0].size() - path.size()), path) << lines[0];

    // The build that came up removes the one set aside.
    removeSetAsideBuildBeside(exe());
    EXPECT_TRUE(waitFor([&] { return !exists(aside()); }, 60000));
    EXPECT_TRUE(leftBehind(folder_).empty());
}

// A new build that is no program, or that ends before it gives its sign:
// the old one goes back under the program's name and starts again, told so.
TEST_P(UpdateSwapRun, ANewBuildThatDoesNotComeUpBringsTheOldOneBack) {
    struct Case {
        const char* what;
        std::string newBuild;
        bool silent;       // the stand-in ends without its sign
        std::size_t lines; // started: the new build (when it is a program), the old one
    };
    const Case cases[] = {
        {"not a program", "not a program", false, 1},
        {"ends at once", keys_.standin, true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        running_.end();
        DeleteFileW(marker().c_str());
        ASSERT_TRUE(writeBytes(exe(), keys_.older));
        hold(c.newBuild);
        ASSERT_TRUE(running_.start(exe()));
        ASSERT_EQ(swapInDownload(paths_, systemSwapFiles(download_)), SwapOutcome::Swapped);
        running_.end();

        SetEnvironmentVariableW(L"ZEL_UPDATE_STANDIN_SILENT", c.silent ? L"1" : nullptr);
        setPendingUpdate(paths_);
        const PendingUpdateEnd end = startPendingUpdate();
        SetEnvironmentVariableW(L"ZEL_UPDATE_STANDIN_SILENT", nullptr);
        EXPECT_EQ(end.outcome, RestartOutcome::OldBuild);
        EXPECT_EQ(end.text, ""); // the old build says it as it starts
        const std::vector<std::string> lines = markerLines(c.lines);
        ASSERT_EQ(lines.size(), c.lines) << "the old build did not start";
        EXPECT_NE(lines.back().find(" restored"), std::string::npos) << lines.back();
        if (c.lines == 2) {
            EXPECT_EQ(lines[0].find(" restored"), std::string::npos) << lines[0];
        }
        EXPECT_TRUE(bytesOf(exe()) == keys_.older);
        EXPECT_TRUE(leftBehind(folder_).empty());
    }
}

// Names that a command interpreter would split, expand or misread.
INSTANTIATE_TEST_SUITE_P(Folders, UpdateSwapRun,
                         ::testing::Values("plain", "zel wall (2)",
                                           "泽澜墙 主控 %PATH% 100% & ^ ! (新)"));

// A swap that cannot be made on the real file system: the running build
// held by another program stays; a download that cannot take the name puts
// the running build back; a name taken and held by someone else meanwhile
// leaves it aside, which is said as it is, and repaired once the name is
// free.
TEST(UpdateSwapFailures, UndoneOrSaidAsItIs) {
    const UpdateKeys keys = UpdateKeys::load();
    ASSERT_TRUE(keys.complete());
    const std::wstring folder = freshFolder("swap failures");
    const std::wstring exe = folder + L"\\zelwall.exe";
    const std::wstring aside = folder + L"\\update-old.exe";

    struct Case {
        const char* what;
        bool holdExe;     // another program holds zelwall.exe open
        bool refusePlace; // the download cannot take the name
        bool takeTheName; // once the running build is aside, someone holds its name
        SwapOutcome outcome;
    };
    const Case cases[] = {
        {"the executable is held", true, false, false, SwapOutcome::Unchanged},
        {"the download cannot take the name", false, true, false, SwapOutcome::PutBack},
        {"the name is taken and held", false, false, true, SwapOutcome::Broken},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        removeTree(exe);
        removeTree(aside);
        ASSERT_TRUE(writeBytes(exe, keys.older));
        Suspended running;
        ASSERT_TRUE(running.start(exe));
        HeldDownload download = HeldDownload::create(exe);
        ASSERT_TRUE(download.write(keys.standin));
        const SwapPaths paths = updateSwapPaths(toUtf8(exe), toUtf8(download.path()));

        Held heldExe(c.holdExe ? exe : folder + L"\\nothing", OPEN_EXISTING);
        std::unique_ptr<Held> squatter;
        SwapFiles files = systemSwapFiles(download);
        const auto move = files.move;
        files.move = [&](const std::string& from, const std::string& to) {
            const bool moved = move(from, to);
            if (moved && c.takeTheName && !squatter)
                squatter = std::make_unique<Held>(exe, CREATE_NEW);
            return moved;
        };
        if (c.refusePlace) files.placeDownload = [](const std::string&) { return false; };
        files.pause = [] { Sleep(10); };

        EXPECT_EQ(swapInDownload(paths, files), c.outcome);
        heldExe.release();
        download.discard();
        if (c.outcome != SwapOutcome::Broken) {
            EXPECT_TRUE(bytesOf(exe) == keys.older);
            EXPECT_FALSE(exists(aside));
            continue;
        }
        EXPECT_TRUE(bytesOf(aside) == keys.older);
        EXPECT_EQ(updateIncompleteText(paths, systemSwapFiles(), false, true),
                  "更新未完成：主控程序 " + toUtf8(exe) + " 现在被另一个文件占用\n原版本：" +
                      toUtf8(aside) + "\n新版本：已删除\n主控台退出时会再次尝试恢复原版本。");
        // Still held as the program ends: said again.
        setPendingRepair(paths);
        EXPECT_NE(repairPendingUpdate().rfind("更新未完成：", 0), std::string::npos);
        // Once the name is free, the repair puts the old build back.
        squatter.reset();
        setPendingRepair(paths);
        EXPECT_EQ(repairPendingUpdate(), "");
        EXPECT_TRUE(bytesOf(exe) == keys.older);
        EXPECT_FALSE(exists(aside));
        EXPECT_EQ(repairPendingUpdate(), ""); // nothing pending any more
    }
    EXPECT_EQ(listFolder(folder), std::vector<std::wstring>{L"zelwall.exe"});
}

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

// A download that a crash cut off goes at the next start; a download under
// way in another console (held) stays, and so does everything else.
TEST(UpdateLeftovers, RemovedAtTheNextStart) {
    const std::wstring folder = freshFolder("leftovers");
    const std::wstring exe = folder + L"\\zelwall.exe";
    ASSERT_TRUE(writeBytes(exe, "the program"));
    const std::vector<std::wstring> stale = {L"update-new.exe", L"update-new.exe.part",
                                             L"update-new-0123456789abcdef0123456789abcdef.part",
                                             L"UPDATE-NEW-FEDCBA9876543210FEDCBA9876543210.PART"};
    const std::vector<std::wstring> others = {L"update-old.exe", L"update-new-notes.txt",
                                              L"master-settings.json"};
    for (const std::wstring& name : stale)
        ASSERT_TRUE(writeBytes(folder + L"\\" + name, "left"));
    for (const std::wstring& name : others)
        ASSERT_TRUE(writeBytes(folder + L"\\" + name, "kept"));
    HeldDownload live = HeldDownload::create(exe);
    ASSERT_TRUE(live.isOpen());

    removeUpdateLeftoversBeside(exe);
    std::vector<std::wstring> want = others;
    want.push_back(L"zelwall.exe");
    want.push_back(live.path().substr(folder.size() + 1));
    std::sort(want.begin(), want.end());
    EXPECT_EQ(listFolder(folder), want);
}

} // namespace
