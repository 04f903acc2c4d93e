// Which processes of a snapshot belong to a process's tree. A process records
// only the id of the process that created it, and Windows reuses ids: after a
// creator has ended, a new process may get its id and would seem to be the
// parent of the creator's children. A child counts only when it was created
// no earlier than its parent, which no earlier holder's child can be. And
// the snapshot's entries are opened again by id afterwards: an entry that
// ended meanwhile may have passed its id to a process created after the
// snapshot, which would pass that test. A child counts only when it was
// created before the snapshot was taken.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace zel::svc {

// One process of a snapshot: its id and the id recorded as its creator's.
struct ProcessLink {
    std::uint32_t id = 0;
    std::uint32_t parentId = 0;
};

// Creation time of a process (any monotonic unit); nothing when it cannot be
// read (the process cannot be opened or has ended), and such a process is
// left alone with everything below it.
using CreationTime = std::function<std::optional<std::uint64_t>(std::uint32_t id)>;

// The descendants of `root` (created at `rootCreated`) in a snapshot taken at
// `snapshotTakenAt` (the time read just before it was taken, in the unit of
// the creation times), each process's own descendants before it, so that the
// deepest end first. A child is a process whose recorded parent is the
// process above it and whose creation time is not earlier than that
// process's and earlier than `snapshotTakenAt`. Every process is listed
// once; the root is not listed.
std::vector<std::uint32_t> descendantsDeepestFirst(const std::vector<ProcessLink>& snapshot,
                                                   std::uint32_t root, std::uint64_t rootCreated,
                                                   std::uint64_t snapshotTakenAt,
                                                   const CreationTime& createdAt);

} // namespace zel::svc
