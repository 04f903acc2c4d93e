#include "svc/process_tree.h"

#include <algorithm>

namespace zel::svc {

namespace {

struct Walk {
    const std::vector<ProcessLink>& snapshot;
    const CreationTime& createdAt;
    std::uint64_t takenAt;
    std::vector<std::uint32_t> seen; // the root and every process visited
    std::vector<std::uint32_t> order;

    bool visited(std::uint32_t id) const {
        return std::find(seen.begin(), seen.end(), id) != seen.end();
    }

    // Depth-first without recursion: a deep or looping snapshot cannot
    // exhaust the stack.
    void run(std::uint32_t root, std::uint64_t rootCreated) {
        struct Frame {
            std::uint32_t id;
            std::uint64_t created;
            std::size_t next; // position in the snapshot to look for children from
        };
        std::vector<Frame> stack{{root, rootCreated, 0}};
        seen.push_back(root);
        while (!stack.empty()) {
            Frame& top = stack.back();
            bool descended = false;
            while (top.next < snapshot.size()) {
                const ProcessLink& link = snapshot[top.next++];
                if (link.parentId != top.id || link.id == 0 || visited(link.id)) continue;
                const std::optional<std::uint64_t> created = createdAt(link.id);
                if (!created || *created < top.created) continue; // an earlier holder's child
                if (*created >= takenAt) continue; // took the id of an entry after the snapshot
                seen.push_back(link.id);
                stack.push_back({link.id, *created, 0});
                descended = true;
                break;
            }
            if (descended) continue;
            if (stack.size() > 1) order.push_back(stack.back().id);
            stack.pop_back();
        }
    }
};

} // namespace

std::vector<std::uint32_t> descendantsDeepestFirst(const std::vector<ProcessLink>& snapshot,
                                                   std::uint32_t root, std::uint64_t rootCreated,
                                                   std::uint64_t snapshotTakenAt,
                                                   const CreationTime& createdAt) {
    if (!createdAt) return {};
    Walk walk{snapshot, createdAt, snapshotTakenAt, {}, {}};
    walk.run(root, rootCreated);
    return walk.order;
}

} // namespace zel::svc
