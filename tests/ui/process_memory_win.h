// The memory a test process holds, for the tests that check that records
// nobody will handle are freed.
#pragma once

#include <windows.h>

#include <psapi.h>

namespace zeltest {

// Bytes of memory that belong to this process alone. PagefileUsage is the
// commit charge on Windows; under Wine it counts the anonymous memory that
// is resident or swapped (Wine leaves PrivateUsage at 0). A leaked block
// that was written to counts either way.
inline unsigned long long processMemory() {
    PROCESS_MEMORY_COUNTERS pmc{};
    pmc.cb = sizeof pmc;
    if (!K32GetProcessMemoryInfo(GetCurrentProcess(), &pmc, sizeof pmc)) return 0;
    return static_cast<unsigned long long>(pmc.PagefileUsage);
}

} // namespace zeltest
