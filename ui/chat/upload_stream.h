// Upload bodies that carry a file as a Base64 data URL, produced piece by
// piece: the file is read and encoded in slices, so neither its bytes nor
// their Base64 text are ever held whole. Joined, the pieces are exactly the
// body the whole-file builders of attachment_rules.h make (token included).
//
// Also the chat panel's line about the uploads in progress.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zel {

// Stands where the data URL goes while the rest of the body is built. It
// cannot occur in a built body otherwise: an escaped value writes every
// double quote as \" and the fixed fragments hold no control character.
inline constexpr std::string_view kDataUrlPlaceholder = "\x01\"\x01";

// A body split around its data URL.
struct DataUrlBodyFrame {
    std::string head; // everything before the Base64 text, "data:<mime>;base64," included
    std::string tail; // everything after it, to the end of the body
};

// `body` was built with kDataUrlPlaceholder in the data URL's place (and the
// token already added); false unless the placeholder occurs exactly once.
bool frameAroundDataUrl(std::string_view body, std::string_view mime, DataUrlBodyFrame& out);

// Length of the Base64 text of `bytes` bytes, padding included.
std::uint64_t base64Length(std::uint64_t bytes);

// Base64 of a byte sequence fed in slices of any size: the output of all
// feeds and the finish, joined, equals base64Encode of the joined input.
class Base64Slicer {
  public:
    void feed(std::string_view bytes, std::string& out);
    void finish(std::string& out);

  private:
    unsigned char carry_[2] = {0, 0};
    std::size_t carried_ = 0;
};

// Reads up to `capacity` bytes into `buffer`; `got` 0 means the source ended.
// Returns false on a read failure.
using ByteSource = std::function<bool(char* buffer, std::size_t capacity, std::size_t& got)>;

// The body of a frame and a file of `fileBytes` bytes, piece by piece.
class DataUrlBodyStream {
  public:
    static constexpr std::size_t kSliceBytes = 3 * 256 * 1024; // read per piece

    DataUrlBodyStream(DataUrlBodyFrame frame, std::uint64_t fileBytes, ByteSource source,
                      std::size_t sliceBytes = kSliceBytes);

    // Total length of the body.
    std::uint64_t length() const { return length_; }

    // Replaces `piece` with the next part of the body; an empty piece means
    // the body is complete. False when the source failed or ended before
    // `fileBytes` bytes (the body cannot be completed then).
    bool next(std::string& piece);

  private:
    enum class Stage { Head, File, Tail, Done };
    DataUrlBodyFrame frame_;
    std::uint64_t fileBytes_;
    std::uint64_t read_ = 0;
    ByteSource source_;
    std::size_t sliceBytes_;
    std::uint64_t length_;
    Stage stage_ = Stage::Head;
    std::vector<char> buffer_;
    Base64Slicer encoder_;
};

// Share of a transfer done, 0..100 rounded down; 100 once everything is sent
// (also for an empty transfer).
int transferPercent(std::uint64_t sent, std::uint64_t total);

// Uploads the chat panel reports while they run.
struct UploadProgressEntry {
    int id = 0;
    std::wstring name; // the local file name
    int percent = 0;
};

// "正在上传 a.pdf 45%", several joined with " · "; "" when none runs.
std::wstring uploadProgressLine(const std::vector<UploadProgressEntry>& uploads);

// Progress of upload `id`: a percent from 0 to 100 updates it, a negative one
// removes it (the operation ended). Unknown ids are ignored. Returns whether
// the list changed.
bool applyUploadProgress(std::vector<UploadProgressEntry>& uploads, int id, int percent);

} // namespace zel
