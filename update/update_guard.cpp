/*
 * Settles the race between a download worker and the end of its window through one claim slot and
 * a state in each ticket, both guarded by a single mutex. Commit and abandon each change only a
 * running ticket, so whichever takes the mutex first decides. After a commit, abandoning blocks
 * until finish() changes the state and notifies.
 */
#include "update/update_guard.h"

#include <condition_variable>
#include <mutex>

namespace zel {

namespace {

std::mutex g_lock;
std::condition_variable g_finished;
std::shared_ptr<UpdateTicket> g_current; // the download holding the claim

} // namespace

bool UpdateTicket::abandoned() const {
    std::lock_guard<std::mutex> lock(g_lock);
    return state_ == State::Abandoned;
}

bool UpdateTicket::commit() {
    std::lock_guard<std::mutex> lock(g_lock);
    if (state_ != State::Running) return false;
    state_ = State::Committed;
    return true;
}

void UpdateTicket::finish(bool keepClaim) {
    {
        std::lock_guard<std::mutex> lock(g_lock);
        if (state_ != State::Abandoned) state_ = State::Finished;
        // An abandoned ticket has already lost the slot, which a later download may hold by now,
        // so only its own claim is released.
        if (!keepClaim && g_current.get() == this) g_current.reset();
    }
    g_finished.notify_all();
}

std::shared_ptr<UpdateTicket> claimUpdateDownload() {
    std::lock_guard<std::mutex> lock(g_lock);
    if (g_current) return nullptr;
    g_current = std::make_shared<UpdateTicket>();
    return g_current;
}

bool updateDownloadRunning() {
    std::lock_guard<std::mutex> lock(g_lock);
    return g_current != nullptr;
}

void abandonUpdateDownload() {
    std::unique_lock<std::mutex> lock(g_lock);
    // This copy keeps the ticket alive while the wait releases the mutex and finish() may clear
    // the slot.
    const std::shared_ptr<UpdateTicket> current = g_current;
    if (!current) return;
    if (current->state_ == UpdateTicket::State::Running) {
        current->state_ = UpdateTicket::State::Abandoned;
        g_current.reset();
        return;
    }
    // A swap under way takes two renames; then the claim goes with the window.
    g_finished.wait(lock, [&] { return current->state_ != UpdateTicket::State::Committed; });
    if (g_current == current) g_current.reset();
}

} // namespace zel
