// The update's files beside the executable and the swap of the download into
// the running executable's place, against a file system of the test's own in
// which any step can fail: every failing step ends with a build that starts
// under the program's name, or says truthfully where the builds are.
#include "update/update_files.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <vector>

using namespace zel;

namespace {

TEST(UpdateFiles, FolderIsUpToTheLastBackslashOrDot) {
    struct Case {
        const char* exe;
        const char* folder;
    };
    const Case cases[] = {
        {"C:\\Program Files\\ZelWall\\zelwall.exe", "C:\\Program Files\\ZelWall"},
        {"zelwall.exe", "."},
        {"C:\\zelwall.exe", "C:"},
        {"\\\\server\\share\\z.exe", "\\\\server\\share"},
        {"", "."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(updateFolder(c.exe), c.folder) << c.exe;
        EXPECT_EQ(updateFilePath(c.exe, "update-old.exe"),
                  std::string(c.folder) + "\\update-old.exe");
    }
    const SwapPaths p = updateSwapPaths("D:\\泽澜墙 %PATH% & ^ ! (2)\\主控.exe", "D:\\x\\dl.part");
    EXPECT_EQ(p.exe, "D:\\泽澜墙 %PATH% & ^ ! (2)\\主控.exe");
    EXPECT_EQ(p.aside, "D:\\泽澜墙 %PATH% & ^ ! (2)\\update-old.exe");
    EXPECT_EQ(p.download, "D:\\x\\dl.part");
}

TEST(UpdateFiles, TemporaryNamesAndWhatAStartRemoves) {
    std::array<unsigned char, 16> random{};
    for (std::size_t i = 0; i < random.size(); ++i)
        random[i] = static_cast<unsigned char>(i * 17 + 0x0A);
    const std::string name = updateTemporaryName(random);
    EXPECT_EQ(name, "update-new-0a1b2c3d4e5f708192a3b4c5d6e7f809.part");
    EXPECT_TRUE(isUpdateLeftoverName(name));

    struct Case {
        const char* name;
        bool leftover;
    };
    const Case cases[] = {
        {"update-new.exe.part", true},
        {"UPDATE-NEW.EXE.PART", true},
        {"update-new.exe", true},
        {"update-new-0123456789abcdef0123456789ABCDEF.part", true},
        {"Update-New-ffffffffffffffffffffffffffffffff.PART", true},
        // Not ours, or not quite: they stay.
        {"update-old.exe", false},
        {"zelwall.exe", false},
        {"master-settings.json", false},
        {"update-new-0123456789abcdef0123456789abcde.part", false},   // 31 digits
        {"update-new-0123456789abcdef0123456789abcdef0.part", false}, // 33 digits
        {"update-new-0123456789abcdef0123456789abcdeg.part", false},  // not hexadecimal
        {"update-new-0123456789abcdef0123456789abcdef.part.exe", false},
        {"update-new-0123456789abcdef0123456789abcdef.tmp", false},
        {"update-new.exe.part.bak", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isUpdateLeftoverName(c.name), c.leftover) << c.name;
}

const std::string kExe = "C:\\Zel\\zelwall.exe";
const std::string kAside = "C:\\Zel\\update-old.exe";

// Files by name with their contents. The download is held (not under any
// name) until it is placed. A name in `locked` cannot be moved or moved
// onto; `lockedTimes` does so for that many attempts only.
struct Disk {
    std::map<std::string, std::string> files;
    std::optional<std::string> held = std::string("new build");
    std::set<std::string> locked;
    std::map<std::string, int> lockedTimes;
    bool refusePlace = false;
    int pauses = 0;

    // What the builds do when started.
    NewBuildStart newBuildDoes = NewBuildStart::Up;
    bool restoredStarts = true;
    // Something happens to the files right after the running build was set
    // aside, or right after the download took its name (a virus scanner takes
    // the new build, say).
    std::function<void(Disk&)> afterSetAside;
    std::function<void(Disk&)> afterSwap;
    std::vector<std::string> started; // "new …" / "restored …" with the contents

    bool isLocked(const std::string& name) {
        if (locked.count(name)) return true;
        auto it = lockedTimes.find(name);
        if (it == lockedTimes.end() || it->second == 0) return false;
        --it->second;
        return true;
    }

    SwapFiles ops() {
        SwapFiles f;
        f.move = [this](const std::string& from, const std::string& to) {
            if (!files.count(from) || isLocked(from) || isLocked(to)) return false;
            files[to] = files[from];
            files.erase(from);
            if (from == kExe && to == kAside && afterSetAside) afterSetAside(*this);
            return true;
        };
        f.exists = [this](const std::string& path) { return files.count(path) > 0; };
        f.placeDownload = [this](const std::string& to) {
            if (!held || refusePlace || isLocked(to)) return false;
            files[to] = *held;
            held.reset();
            if (afterSwap) afterSwap(*this);
            return true;
        };
        f.pause = [this] { ++pauses; };
        return f;
    }

    UpdateLauncher launcher() {
        UpdateLauncher l;
        l.startNew = [this](const std::string& exe) {
            auto found = files.find(exe);
            if (found == files.end()) return NewBuildStart::NotStarted;
            started.push_back("new " + found->second);
            return found->second == "new build" ? newBuildDoes : NewBuildStart::NotStarted;
        };
        l.startRestored = [this](const std::string& exe) {
            auto found = files.find(exe);
            if (found == files.end() || !restoredStarts) return false;
            started.push_back("restored " + found->second);
            return found->second == "old build";
        };
        return l;
    }
};

const SwapPaths kPaths = updateSwapPaths(kExe, "C:\\Zel\\update-new-x.part");

Disk installed() {
    Disk d;
    d.files = {{kExe, "old build"}};
    return d;
}

// Every step of the swap and of the start that follows, failing one at a
// time (or for a while): the program's name ends with a build that starts,
// or the outcome says it does not, with the truth about where the builds
// are.
TEST(UpdateSwap, EveryFailingStepEndsWithAStartableBuildUnderTheProgramsName) {
    struct Case {
        const char* what;
        std::function<void(Disk&)> setUp;
        SwapOutcome swap;
        std::optional<RestartOutcome> restart; // when the swap was made
        std::map<std::string, std::string> files;
        std::vector<std::string> started;
    };
    const std::map<std::string, std::string> oldInPlace = {{kExe, "old build"}};
    const Case cases[] = {
        {"all goes well",
         [](Disk&) {},
         SwapOutcome::Swapped,
         RestartOutcome::NewBuild,
         {{kExe, "new build"}, {kAside, "old build"}}, // the new build removes update-old.exe
         {"new new build"}},
        // The swap itself.
        {"the executable is held open",
         [](Disk& d) { d.locked = {kExe}; },
         SwapOutcome::Unchanged,
         std::nullopt,
         oldInPlace,
         {}},
        {"update-old.exe is held open",
         [](Disk& d) {
             d.files[kAside] = "stale";
             d.locked = {kAside};
         },
         SwapOutcome::Unchanged,
         std::nullopt,
         {{kExe, "old build"}, {kAside, "stale"}},
         {}},
        {"the download cannot take the name",
         [](Disk& d) { d.refusePlace = true; },
         SwapOutcome::PutBack,
         std::nullopt,
         oldInPlace,
         {}},
        {"the download cannot take the name, and the old build comes back only later",
         [](Disk& d) {
             d.refusePlace = true;
             d.afterSetAside = [](Disk& disk) { disk.lockedTimes[kAside] = 2; };
         },
         SwapOutcome::PutBack,
         std::nullopt,
         oldInPlace,
         {}},
        {"another file took the name meanwhile, and nobody holds it",
         [](Disk& d) { d.afterSetAside = [](Disk& disk) { disk.files[kExe] = "other"; }; },
         SwapOutcome::Swapped,
         RestartOutcome::NewBuild,
         {{kExe, "new build"}, {kAside, "old build"}},
         {"new new build"}},
        // The start of the new build, once the old one has ended.
        {"the new build vanished (a virus scanner took it)",
         [](Disk& d) { d.afterSwap = [](Disk& disk) { disk.files.erase(kExe); }; },
         SwapOutcome::Swapped,
         RestartOutcome::OldBuild,
         oldInPlace,
         {"restored old build"}},
        {"the new build is no program",
         [](Disk& d) { d.newBuildDoes = NewBuildStart::NotStarted; },
         SwapOutcome::Swapped,
         RestartOutcome::OldBuild,
         oldInPlace,
         {"new new build", "restored old build"}},
        {"the new build ends before its window shows",
         [](Disk& d) { d.newBuildDoes = NewBuildStart::EndedFirst; },
         SwapOutcome::Swapped,
         RestartOutcome::OldBuild,
         oldInPlace,
         {"new new build", "restored old build"}},
        {"the new build never shows a window",
         [](Disk& d) { d.newBuildDoes = NewBuildStart::NoSign; },
         SwapOutcome::Swapped,
         RestartOutcome::OldBuild,
         oldInPlace,
         {"new new build", "restored old build"}},
        {"the new build's file is held a moment after it ended",
         [](Disk& d) {
             d.newBuildDoes = NewBuildStart::EndedFirst;
             d.afterSwap = [](Disk& disk) { disk.lockedTimes[kExe] = 3; };
         },
         SwapOutcome::Swapped,
         RestartOutcome::OldBuild,
         oldInPlace,
         {"new new build", "restored old build"}},
        {"the old build is back but cannot be started",
         [](Disk& d) {
             d.newBuildDoes = NewBuildStart::EndedFirst;
             d.restoredStarts = false;
         },
         SwapOutcome::Swapped,
         RestartOutcome::OldBuildNotStarted,
         oldInPlace,
         {"new new build"}},
    };
    for (const Case& c : cases) {
        Disk d = installed();
        c.setUp(d);
        const SwapFiles ops = d.ops();
        ASSERT_EQ(swapInDownload(kPaths, ops), c.swap) << c.what;
        if (c.swap == SwapOutcome::Swapped) {
            ASSERT_TRUE(c.restart) << c.what;
            EXPECT_EQ(finishUpdate(kPaths, ops, d.launcher()), *c.restart) << c.what;
        } else {
            EXPECT_FALSE(c.restart) << c.what;
        }
        EXPECT_EQ(d.files, c.files) << c.what;
        EXPECT_EQ(d.started, c.started) << c.what;
        // The build under the program's name is one that starts.
        const std::string underName = d.files.count(kExe) ? d.files.at(kExe) : "";
        EXPECT_TRUE(underName == "old build" ||
                    (underName == "new build" && c.restart == RestartOutcome::NewBuild))
            << c.what << ": " << underName;
    }
}

// When the old build cannot go back at all, the outcome says so, nothing
// claims the update was cancelled, and the text tells where each build is.
TEST(UpdateSwap, WhatCannotBePutBackIsSaidWithWhereTheBuildsAre) {
    struct Case {
        const char* what;
        std::function<void(Disk&)> setUp;
        bool swapFails; // else the start of the new build fails
        const char* text;
    };
    const Case cases[] = {
        {"the download cannot take the name, nor the old build go back",
         [](Disk& d) {
             d.refusePlace = true;
             d.afterSetAside = [](Disk& disk) { disk.locked.insert(kAside); };
         },
         true,
         "更新未完成：主控程序 C:\\Zel\\zelwall.exe 现在不存在\n"
         "原版本：C:\\Zel\\update-old.exe\n"
         "新版本：已删除\n"
         "主控台退出时会再次尝试恢复原版本。"},
        {"another program holds the name, so neither build can have it",
         [](Disk& d) {
             d.afterSetAside = [](Disk& disk) {
                 disk.files[kExe] = "other";
                 disk.locked.insert(kExe);
             };
         },
         true,
         "更新未完成：主控程序 C:\\Zel\\zelwall.exe 现在被另一个文件占用\n"
         "原版本：C:\\Zel\\update-old.exe\n"
         "新版本：已删除\n"
         "主控台退出时会再次尝试恢复原版本。"},
        {"the new build does not start and stays held",
         [](Disk& d) {
             d.newBuildDoes = NewBuildStart::NoSign;
             d.afterSwap = [](Disk& disk) { disk.locked.insert(kExe); };
         },
         false,
         "更新未完成：主控程序 C:\\Zel\\zelwall.exe 现在是未能启动的新版本\n"
         "原版本：C:\\Zel\\update-old.exe\n"
         "新版本：C:\\Zel\\zelwall.exe\n"
         "请把 C:\\Zel\\update-old.exe 改名为 zelwall.exe 后再启动主控台。"},
        {"the new build does not start and the old one is gone too",
         [](Disk& d) {
             d.newBuildDoes = NewBuildStart::EndedFirst;
             d.afterSwap = [](Disk& disk) { disk.files.erase(kAside); };
         },
         false,
         "更新未完成：主控程序 C:\\Zel\\zelwall.exe 现在是未能启动的新版本\n"
         "原版本：找不到了\n"
         "新版本：C:\\Zel\\zelwall.exe\n"
         "请重新安装主控台。"},
    };
    for (const Case& c : cases) {
        Disk d = installed();
        c.setUp(d);
        const SwapFiles ops = d.ops();
        if (c.swapFails) {
            EXPECT_EQ(swapInDownload(kPaths, ops), SwapOutcome::Broken) << c.what;
            EXPECT_EQ(d.pauses, kRestoreAttempts - 1) << c.what; // tried, and tried again
            EXPECT_FALSE(d.files.count(kExe) && d.files.at(kExe) == "old build") << c.what;
            EXPECT_EQ(updateIncompleteText(kPaths, ops, false, true), c.text) << c.what;
        } else {
            ASSERT_EQ(swapInDownload(kPaths, ops), SwapOutcome::Swapped) << c.what;
            const RestartOutcome outcome = finishUpdate(kPaths, ops, d.launcher());
            EXPECT_EQ(outcome, RestartOutcome::Broken) << c.what;
            EXPECT_EQ(restartOutcomeText(outcome, kPaths, ops), c.text) << c.what;
            for (const std::string& s : d.started)
                EXPECT_NE(s.rfind("restored", 0), 0u) << c.what << ": " << s;
        }
    }
}

TEST(UpdateSwap, WhatTheEndingProgramSays) {
    Disk d = installed();
    const SwapFiles ops = d.ops();
    EXPECT_EQ(restartOutcomeText(RestartOutcome::NewBuild, kPaths, ops), "");
    // The restored build says it itself as it starts.
    EXPECT_EQ(restartOutcomeText(RestartOutcome::OldBuild, kPaths, ops), "");
    EXPECT_EQ(restartOutcomeText(RestartOutcome::OldBuildNotStarted, kPaths, ops),
              "新版本未能启动，已恢复原版本");
}

TEST(UpdateSwap, AnExecutableNamedLikeAnUpdateFileIsNotTouched) {
    for (const char* exe :
         {"C:\\Zel\\update-new.exe", "C:\\Zel\\UPDATE-OLD.EXE", "C:\\Zel\\update-new.exe.part",
          "C:\\Zel\\update-new-0123456789abcdef0123456789abcdef.part", "C:\\Zel\\"}) {
        Disk d;
        d.files = {{exe, "old build"}};
        const auto before = d.files;
        EXPECT_EQ(swapInDownload(updateSwapPaths(exe), d.ops()), SwapOutcome::Unchanged) << exe;
        EXPECT_EQ(d.files, before) << exe;
        EXPECT_TRUE(d.held) << exe;
    }
}

} // namespace
