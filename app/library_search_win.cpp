#include "app/library_search_win.h"

#include <windows.h>

namespace zel {

bool restrictLibrarySearch() {
    return SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32 | LOAD_LIBRARY_SEARCH_USER_DIRS) !=
           FALSE;
}

} // namespace zel
