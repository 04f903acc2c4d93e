// Where the console looks for the libraries it loads by name once it runs.
#pragma once

namespace zel {

// From now on a library loaded by name comes from the system folder (or a
// folder added with AddDllDirectory) only, never from the program's folder or
// the current one, where another user of the computer may have put a library
// of that name. Called first thing at start; false when the system refused.
bool restrictLibrarySearch();

} // namespace zel
