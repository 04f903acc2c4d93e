// The update's files beside the executable and the swap of the download into
// the running executable's place, against a file system of the test's own in
// which any step can fail.
#include "update/update_files.h"

#include <gtest/gtest.h>

#include <map>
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
        EXPECT_EQ(updateFilePath(c.exe, "update-new.exe"),
                  std::string(c.folder) + "\\update-new.exe");
    }
    // Non-ASCII letters, spaces and characters that a command line would interpret come through
    // unchanged: the paths are plain text here, neither quoted nor escaped.
    const SwapPaths p = updateSwapPaths("D:\\泽澜墙 %PATH% & ^ ! (2)\\主控.exe");
    EXPECT_EQ(p.exe, "D:\\泽澜墙 %PATH% & ^ ! (2)\\主控.exe");
    EXPECT_EQ(p.download, "D:\\泽澜墙 %PATH% & ^ ! (2)\\update-new.exe");
    EXPECT_EQ(p.aside, "D:\\泽澜墙 %PATH% & ^ ! (2)\\update-old.exe");
}

// Files by name with their contents; names in `locked` cannot be moved, or
// moved onto; `refuseRights` fails carrying rights; `startable` names the
// contents that start.
struct Disk {
    std::map<std::string, std::string> files;
    std::set<std::string> locked;
    bool refuseRights = false;
    std::set<std::string> startable = {"old build", "new build"};
    std::vector<std::string> log;
    std::vector<std::string> started; // contents of what was started

    // The returned functions hold a pointer to this Disk, so they act on its current state and
    // must not outlive it. Assigning a new value to the same Disk keeps them usable.
    SwapFiles ops() {
        SwapFiles f;
        f.move = [this](const std::string& from, const std::string& to) {
            // Logged before the checks, so a refused attempt shows up too and an empty log proves
            // that nothing was even tried.
            log.push_back("move " + from + " -> " + to);
            // A refused move leaves `files` as it was, which lets the tests compare the whole map
            // after a failure.
            if (!files.count(from) || locked.count(from) || locked.count(to)) return false;
            files[to] = files[from];
            files.erase(from);
            return true;
        };
        f.carryRights = [this](const std::string& from, const std::string& to) {
            log.push_back("rights " + from + " -> " + to);
            return !refuseRights;
        };
        f.start = [this](const std::string& exe) {
            log.push_back("start " + exe);
            // Both builds start under the same name, so the contents found there, not the path,
            // tell which one ran.
            auto found = files.find(exe);
            if (found == files.end() || !startable.count(found->second)) return false;
            started.push_back(found->second);
            return true;
        };
        return f;
    }
};

const SwapPaths kPaths = updateSwapPaths("C:\\Zel\\zelwall.exe");

// Besides being the starting state, this is what the files must look like again after every swap
// that is undone.
Disk installed() {
    Disk d;
    d.files = {{"C:\\Zel\\zelwall.exe", "old build"}, {"C:\\Zel\\update-new.exe", "new build"}};
    return d;
}

// The old build has to leave first, because its name must be free for the download. The rights are
// then read from update-old.exe, since that is where the old build stands by that time.
TEST(UpdateSwap, TheDownloadTakesThePlaceAndTheOldBuildGoesAside) {
    Disk d = installed();
    EXPECT_EQ(swapInDownload(kPaths, d.ops()), SwapOutcome::Swapped);
    EXPECT_EQ(d.files,
              (std::map<std::string, std::string>{{"C:\\Zel\\zelwall.exe", "new build"},
                                                  {"C:\\Zel\\update-old.exe", "old build"}}));
    EXPECT_EQ(d.log,
              (std::vector<std::string>{"move C:\\Zel\\zelwall.exe -> C:\\Zel\\update-old.exe",
                                        "move C:\\Zel\\update-new.exe -> C:\\Zel\\zelwall.exe",
                                        "rights C:\\Zel\\update-old.exe -> C:\\Zel\\zelwall.exe"}));
    EXPECT_TRUE(d.started.empty()); // started only once the running build has ended

    EXPECT_EQ(startSwappedBuild(kPaths, d.ops()), RestartOutcome::NewBuild);
    EXPECT_EQ(d.started, std::vector<std::string>{"new build"});
}

// The outcome depends on how far the swap got. If the first move fails, nothing has changed
// (Unchanged). If the download cannot move, one move is undone, and if the rights fail, both are
// (PutBack).
TEST(UpdateSwap, AFailedStepLeavesTheRunningBuildInPlaceAndTheDownloadKept) {
    struct Case {
        const char* what;
        std::set<std::string> locked;
        bool refuseRights;
        SwapOutcome outcome;
    };
    const Case cases[] = {
        {"the executable is held open", {"C:\\Zel\\zelwall.exe"}, false, SwapOutcome::Unchanged},
        {"update-old.exe is held open", {"C:\\Zel\\update-old.exe"}, false, SwapOutcome::Unchanged},
        {"the download is held open", {"C:\\Zel\\update-new.exe"}, false, SwapOutcome::PutBack},
        {"the rights cannot be carried", {}, true, SwapOutcome::PutBack},
    };
    for (const Case& c : cases) {
        Disk d = installed();
        d.locked = c.locked;
        d.refuseRights = c.refuseRights;
        EXPECT_EQ(swapInDownload(kPaths, d.ops()), c.outcome) << c.what;
        // Comparing the whole map also catches a leftover update-old.exe or two builds that
        // changed places.
        EXPECT_EQ(d.files, installed().files) << c.what;
        EXPECT_TRUE(d.started.empty()) << c.what;
    }
}

// A failed start of the new build undoes the swap: the new build returns to update-new.exe, the
// old one to zelwall.exe, and that one is started instead.
TEST(UpdateSwap, ANewBuildThatCannotStartBringsTheOldOneBack) {
    Disk d = installed();
    d.startable = {"old build"};
    ASSERT_EQ(swapInDownload(kPaths, d.ops()), SwapOutcome::Swapped);
    EXPECT_EQ(startSwappedBuild(kPaths, d.ops()), RestartOutcome::OldBuild);
    EXPECT_EQ(d.files, installed().files);
    EXPECT_EQ(d.started, std::vector<std::string>{"old build"});

    // Nothing starts: the old build is back in place all the same.
    d = installed();
    d.startable.clear();
    ASSERT_EQ(swapInDownload(kPaths, d.ops()), SwapOutcome::Swapped);
    EXPECT_EQ(startSwappedBuild(kPaths, d.ops()), RestartOutcome::Nothing);
    EXPECT_EQ(d.files, installed().files);
}

TEST(UpdateSwap, WhatCannotBePutBackIsSaid) {
    // The download could not take the place, and the running build could not
    // return to its name either.
    Disk d = installed();
    SwapFiles ops = d.ops();
    // Copied before `ops.move` is replaced; through `ops.move` itself the wrapper would call
    // itself without end.
    const auto move = ops.move;
    int moves = 0;
    ops.move = [&](const std::string& from, const std::string& to) {
        // The count rises on each call, but the Disk sees just the first one. Moving the old build
        // aside works; bringing in the download and the move back both fail, so no file is left
        // under zelwall.exe.
        return ++moves == 1 && move(from, to);
    };
    EXPECT_EQ(swapInDownload(kPaths, ops), SwapOutcome::Broken);
    EXPECT_EQ(d.files.at("C:\\Zel\\update-old.exe"), "old build");
    EXPECT_EQ(d.files.at("C:\\Zel\\update-new.exe"), "new build");
}

// If the executable already bears one of the update's names, moving files would overwrite the
// running build. The match ignores case and covers the ".part" name; a path ending in a backslash
// has no file name and is refused too.
TEST(UpdateSwap, AnExecutableNamedLikeAnUpdateFileIsNotTouched) {
    for (const char* exe : {"C:\\Zel\\update-new.exe", "C:\\Zel\\UPDATE-OLD.EXE",
                            "C:\\Zel\\update-new.exe.part", "C:\\Zel\\"}) {
        Disk d;
        d.files = {{exe, "old build"}};
        EXPECT_EQ(swapInDownload(updateSwapPaths(exe), d.ops()), SwapOutcome::Unchanged) << exe;
        // The empty log shows that the refusal comes before the first move, not from a move that
        // failed.
        EXPECT_TRUE(d.log.empty()) << exe;
    }
}

} // namespace
