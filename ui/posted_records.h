// Records posted to the main window that several features share (the
// catalogue of messages is in ui/messages.h).
#pragma once

#include <string>
#include <vector>

namespace zel {

// A balloon title and its text.
struct TextPair {
    std::wstring title;
    std::wstring text;
};

// Classmates to choose from for a room, with the room an invitation is for
// (empty for a new room).
struct Candidate {
    std::string name;  // UTF-8
    std::string major; // UTF-8
};
struct CandidateList {
    std::string roomId;
    std::vector<Candidate> candidates;
};

} // namespace zel
