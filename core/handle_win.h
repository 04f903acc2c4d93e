// Ownership of kernel handles and of memory the system hands out with
// LocalAlloc (security descriptors, SID texts).
#pragma once

#include <windows.h>

#include <memory>

namespace zel {

struct HandleCloser {
    void operator()(HANDLE h) const {
        if (h && h != INVALID_HANDLE_VALUE) CloseHandle(h);
    }
};
// Empty for both "no handle" and INVALID_HANDLE_VALUE results: wrap results with adoptHandle().
using UniqueHandle = std::unique_ptr<void, HandleCloser>;

inline UniqueHandle adoptHandle(HANDLE h) {
    return UniqueHandle(h == INVALID_HANDLE_VALUE ? nullptr : h);
}

struct LocalFreer {
    void operator()(void* p) const { LocalFree(p); }
};
using UniqueLocal = std::unique_ptr<void, LocalFreer>;

} // namespace zel
