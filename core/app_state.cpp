#include "core/app_state.h"

namespace zel {

std::atomic<bool> quitRequested{false};

} // namespace zel
