// The process list of the machine: killing a process with its descendants,
// and finding a program by its executable file name.
#pragma once

#include <cstdint>
#include <string_view>

namespace zel::svc {

// Terminates (exit code 0) every descendant of the process, deepest first,
// then the process itself. A descendant is found by its recorded parent id
// and counts only when it was created no earlier than that parent (ids are
// reused: a process recording the id of a creator that has ended is not the
// child of the id's new holder). Processes that cannot be opened are skipped
// with what is below them, and so are processes created after the snapshot
// of the process list was taken; id 0 names no process and does nothing.
void killProcessTree(std::uint32_t processId);

// True when some process's executable file name equals `exeName` (UTF-8),
// compared without regard to letter case.
bool isProcessRunning(std::string_view exeName);

} // namespace zel::svc
