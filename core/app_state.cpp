#include "core/app_state.h"

namespace zel {

std::atomic<bool> quitRequested{false};

namespace {
std::function<void()> g_firstWindowHook;
bool g_firstWindowShown = false;
} // namespace

void setFirstWindowHook(std::function<void()> hook) {
    g_firstWindowHook = std::move(hook);
}

void firstWindowShown() {
    if (g_firstWindowShown) return;
    g_firstWindowShown = true;
    if (g_firstWindowHook) g_firstWindowHook();
}

} // namespace zel
