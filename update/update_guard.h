// One update download at a time: two would write the same two files. The
// launcher claims the flag before it starts the download and the download
// releases it when it fails; after a successful download the process is
// about to end and the flag stays claimed.
#pragma once

namespace zel {

// Claims the flag; false when a download already runs.
bool claimUpdateDownload();
void releaseUpdateDownload();
bool updateDownloadRunning();

} // namespace zel
