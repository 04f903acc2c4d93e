// How the main window answers the result of a record action: a warning with
// the error text under a caption on failure, a reload of a list on success.
#pragma once

#include <optional>
#include <string_view>

namespace zel {

struct ActionHandling {
    std::string_view caption;   // of the warning box (UTF-8)
    bool adminList = false;     // reload through the administrator loader
    std::string_view sectionId; // the list to reload
};

// Nothing for a message that is not an action result.
std::optional<ActionHandling> actionHandlingFor(unsigned message, bool administrator);

} // namespace zel
