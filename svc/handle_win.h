// Ownership of kernel handles held by the supervisor.
#pragma once

#include <windows.h>

#include <memory>

namespace zel::svc {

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

} // namespace zel::svc
