// Which processes of a snapshot a tree walk ends: only children created no
// earlier than their parent, so an id reused after a creator ended does not
// adopt the creator's children.
#include "svc/process_tree.h"

#include <gtest/gtest.h>

#include <map>

using namespace zel::svc;

namespace {

struct Machine {
    std::vector<ProcessLink> snapshot;
    std::map<std::uint32_t, std::uint64_t> created; // absent: cannot be read

    void add(std::uint32_t id, std::uint32_t parent, std::optional<std::uint64_t> at) {
        snapshot.push_back({id, parent});
        if (at) created[id] = *at;
    }
    // The snapshot was taken at `takenAt`; `created` holds what opening each
    // id gives afterwards (a newer process where an entry's id was reused).
    std::vector<std::uint32_t> walk(std::uint32_t root, std::uint64_t rootCreated,
                                    std::uint64_t takenAt = 1000000) const {
        return descendantsDeepestFirst(snapshot, root, rootCreated, takenAt,
                                       [this](std::uint32_t id) -> std::optional<std::uint64_t> {
                                           auto found = created.find(id);
                                           if (found == created.end()) return std::nullopt;
                                           return found->second;
                                       });
    }
};

TEST(SvcProcessTree, DescendantsDeepestFirst) {
    Machine m;
    m.add(4, 0, 1);     // an unrelated system process
    m.add(10, 4, 100);  // the root
    m.add(11, 10, 110); // child
    m.add(13, 11, 130); // grandchild
    m.add(12, 10, 120); // second child
    m.add(14, 13, 140); // great-grandchild
    m.add(20, 4, 150);  // a stranger
    EXPECT_EQ(m.walk(10, 100), (std::vector<std::uint32_t>{14, 13, 11, 12}));
    EXPECT_EQ(m.walk(12, 120), (std::vector<std::uint32_t>{}));
}

TEST(SvcProcessTree, AReusedIdDoesNotAdoptAnEarlierHoldersChildren) {
    struct Case {
        const char* what;
        Machine machine;
        std::vector<std::uint32_t> ends;
    };
    std::vector<Case> cases;
    {
        // The console (30) was started by a launcher that has ended; the
        // launcher's id 10 now belongs to a service started later.
        Case c{"the console and its children live", {}, {11}};
        c.machine.add(30, 10, 50);  // console, created by the old 10
        c.machine.add(31, 30, 60);  // console's own child
        c.machine.add(10, 30, 100); // the service, id reused
        c.machine.add(11, 10, 110); // the service's child
        cases.push_back(c);
    }
    {
        Case c{"created in the same instant as its parent counts", {}, {11}};
        c.machine.add(10, 1, 100);
        c.machine.add(11, 10, 100);
        cases.push_back(c);
    }
    {
        // 11 is the service's child; 12 was created before 11 by an earlier
        // holder of id 11, so neither it nor its child is reached.
        Case c{"the rule holds at every level", {}, {11}};
        c.machine.add(12, 11, 105);
        c.machine.add(15, 12, 106);
        c.machine.add(10, 1, 100);
        c.machine.add(11, 10, 110);
        cases.push_back(c);
    }
    {
        Case c{"a child whose time cannot be read is left with its tree", {}, {12}};
        c.machine.add(10, 1, 100);
        c.machine.add(11, 10, std::nullopt);
        c.machine.add(13, 11, 130);
        c.machine.add(12, 10, 120);
        cases.push_back(c);
    }
    {
        // Ids recorded in a loop (possible with reuse): each process once,
        // the root never.
        Case c{"a loop of recorded parents", {}, {12, 11}};
        c.machine.add(10, 12, 100);
        c.machine.add(11, 10, 110);
        c.machine.add(12, 11, 120);
        c.machine.add(11, 11, 110); // listed twice
        cases.push_back(c);
    }
    {
        Case c{"id 0 is never a process", {}, {}};
        c.machine.add(0, 10, 200);
        cases.push_back(c);
    }
    for (const Case& c : cases)
        EXPECT_EQ(c.machine.walk(10, 100), c.ends) << c.what;
}

// The snapshot lists the tree; then each entry is opened again by id. An
// entry that ended in between may have passed its id to a process created
// after the snapshot: that process is no child, nor is anything below it.
TEST(SvcProcessTree, AProcessCreatedAfterTheSnapshotIsNoChild) {
    struct Case {
        const char* what;
        Machine machine;
        std::vector<std::uint32_t> ends;
    };
    std::vector<Case> cases;
    {
        Case c{"a child's id reused after the snapshot", {}, {}};
        c.machine.add(11, 10, 600); // listed as 10's child; 11 is now a process made at 600
        c.machine.add(12, 11, 610); // listed below it
        cases.push_back(c);
    }
    {
        Case c{"created in the snapshot's own instant does not count", {}, {}};
        c.machine.add(11, 10, 500);
        cases.push_back(c);
    }
    {
        Case c{"created just before the snapshot counts", {}, {11}};
        c.machine.add(11, 10, 499);
        cases.push_back(c);
    }
    {
        Case c{"a grandchild's id reused", {}, {11}};
        c.machine.add(11, 10, 200);
        c.machine.add(12, 11, 700);
        cases.push_back(c);
    }
    {
        Case c{"one sibling's id reused, the other child stays", {}, {13, 11}};
        c.machine.add(11, 10, 200);
        c.machine.add(13, 11, 300);
        c.machine.add(12, 10, 800);
        c.machine.add(14, 12, 810);
        cases.push_back(c);
    }
    for (const Case& c : cases)
        EXPECT_EQ(c.machine.walk(10, 100, 500), c.ends) << c.what;
}

TEST(SvcProcessTree, DeepChainsDoNotExhaustTheStack) {
    Machine m;
    const std::uint32_t depth = 20000;
    for (std::uint32_t i = 1; i <= depth; ++i)
        m.add(10 + i, 10 + i - 1, 100 + i);
    std::vector<std::uint32_t> ends = m.walk(10, 100);
    ASSERT_EQ(ends.size(), depth);
    EXPECT_EQ(ends.front(), 10 + depth);
    EXPECT_EQ(ends.back(), 11u);
    EXPECT_TRUE(descendantsDeepestFirst(m.snapshot, 10, 100, 1000000, nullptr).empty());
}

} // namespace
