// One update download at a time (two would race to the same swap), tied to
// the main window that started it: when that window ends (a sign-out, an
// expired login) before the download has committed to its swap, the
// download is abandoned, leaves nothing behind and frees the claim at once,
// so that a later window can start another. A swap already under way is
// waited for instead: it takes two renames.
#pragma once

#include <memory>

namespace zel {

class UpdateTicket {
  public:
    // The window that started the download has ended: stop and leave nothing.
    bool abandoned() const;
    // The download goes on to its swap; false when it was abandoned first.
    // From here on the window's end waits for finish().
    bool commit();
    // The worker is done. The claim is released, unless `keepClaim` (the
    // swap was made and the program is about to end): then it goes with the
    // window.
    void finish(bool keepClaim);

  private:
    friend void abandonUpdateDownload();
    enum class State { Running, Abandoned, Committed, Finished };
    State state_ = State::Running; // guarded by the claim's lock
};

// The ticket of a new download; null when one runs already.
std::shared_ptr<UpdateTicket> claimUpdateDownload();
bool updateDownloadRunning();
// The main window ends: a download not yet committed is abandoned and its
// claim released; a committed one is waited for until it has finished, and
// the claim then goes too.
void abandonUpdateDownload();

} // namespace zel
