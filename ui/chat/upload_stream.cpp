/*
 * A request body built with one placeholder is split into a head and a tail, and a stream then
 * hands out the head, the encoded file slices and the tail, in that order. The total length is
 * fixed in the constructor from the stated file size, so the read loop must deliver exactly that
 * many bytes or fail. Bytes that do not fill a Base64 group wait in the encoder between slices and
 * are flushed once, after the last read. The remaining functions turn byte counts into a percent
 * and maintain the list behind the progress line.
 */
#include "ui/chat/upload_stream.h"

#include "core/text.h"

#include <algorithm>
#include <utility>

namespace zel {

bool frameAroundDataUrl(std::string_view body, std::string_view mime, DataUrlBodyFrame& out) {
    const std::size_t at = body.find(kDataUrlPlaceholder);
    if (at == std::string_view::npos) return false;
    const std::size_t after = at + kDataUrlPlaceholder.size();
    // Both failures return before `out` is written, so the caller's frame keeps its old content.
    if (body.find(kDataUrlPlaceholder, after) != std::string_view::npos) return false;
    out.head.assign(body.substr(0, at));
    out.head += "data:";
    out.head += mime;
    out.head += ";base64,";
    out.tail.assign(body.substr(after));
    return true;
}

std::uint64_t base64Length(std::uint64_t bytes) {
    return (bytes / 3 + (bytes % 3 ? 1 : 0)) * 4;
}

void Base64Slicer::feed(std::string_view bytes, std::string& out) {
    // Complete the group left over from the last feed first.
    if (carried_ > 0) {
        // With 2 bytes carried and 5 fed, take is 1: that group is encoded, 4 bytes remain, 3 of
        // them are encoded below and 1 is carried on.
        std::size_t take = std::min(3 - carried_, bytes.size());
        char group[3];
        for (std::size_t i = 0; i < carried_; ++i)
            group[i] = static_cast<char>(carry_[i]);
        for (std::size_t i = 0; i < take; ++i)
            group[carried_ + i] = bytes[i];
        bytes.remove_prefix(take);
        // A feed too small to fill the group only extends the carry, so carried_ stays at 2 or
        // less.
        if (carried_ + take < 3) {
            for (std::size_t i = 0; i < take; ++i)
                carry_[carried_ + i] = static_cast<unsigned char>(group[carried_ + i]);
            carried_ += take;
            return;
        }
        out += base64Encode(std::string_view(group, 3));
        carried_ = 0;
    }
    // Only whole groups are encoded here, because a partial one would put padding in the middle of
    // the text.
    const std::size_t whole = bytes.size() - bytes.size() % 3;
    out += base64Encode(bytes.substr(0, whole));
    for (std::size_t i = whole; i < bytes.size(); ++i)
        carry_[carried_++] = static_cast<unsigned char>(bytes[i]);
}

void Base64Slicer::finish(std::string& out) {
    if (carried_ == 0) return;
    char rest[2] = {static_cast<char>(carry_[0]), static_cast<char>(carry_[1])};
    out += base64Encode(std::string_view(rest, carried_));
    carried_ = 0;
}

DataUrlBodyStream::DataUrlBodyStream(DataUrlBodyFrame frame, std::uint64_t fileBytes,
                                     ByteSource source, std::size_t sliceBytes)
    : frame_(std::move(frame)), fileBytes_(fileBytes), source_(std::move(source)),
      sliceBytes_(std::max<std::size_t>(sliceBytes, 3)) {
    length_ = frame_.head.size() + base64Length(fileBytes_) + frame_.tail.size();
}

bool DataUrlBodyStream::next(std::string& piece) {
    piece.clear();
    // A short read can leave too few bytes for a Base64 group: read on until
    // there is something to hand out, since an empty piece ends the body.
    while (piece.empty() && stage_ != Stage::Done) {
        switch (stage_) {
        case Stage::Head:
            piece = frame_.head;
            // An empty file skips the File stage, where a read of 0 bytes counts as a failure.
            stage_ = fileBytes_ > 0 ? Stage::File : Stage::Tail;
            break;
        case Stage::File: {
            if (buffer_.empty()) buffer_.resize(sliceBytes_);
            // The last read is capped to what is left, so a source holding more than fileBytes_
            // cannot make the body longer than length_.
            const std::size_t want =
                static_cast<std::size_t>(std::min<std::uint64_t>(sliceBytes_, fileBytes_ - read_));
            std::size_t got = 0;
            if (!source_(buffer_.data(), want, got) || got == 0 || got > want) return false;
            read_ += got;
            encoder_.feed(std::string_view(buffer_.data(), got), piece);
            if (read_ == fileBytes_) {
                encoder_.finish(piece);
                stage_ = Stage::Tail;
                std::vector<char>().swap(buffer_);
            }
            break;
        }
        case Stage::Tail:
            // An empty tail leaves the piece empty with the stage at Done, so this same call
            // already reports the end.
            piece = frame_.tail;
            stage_ = Stage::Done;
            break;
        case Stage::Done:
            break;
        }
    }
    return true;
}

int transferPercent(std::uint64_t sent, std::uint64_t total) {
    if (total == 0 || sent >= total) return 100;
    // sent < total here, so the share stays below 100.
    constexpr std::uint64_t kExact = UINT64_MAX / 100;
    // Since sent is below total, sent * 100 cannot overflow while total is at most kExact. For
    // larger totals the divisor is rounded down, which can lift the quotient to 100; the cap then
    // keeps it at 99.
    const std::uint64_t share = total <= kExact ? sent * 100 / total : sent / (total / 100);
    return static_cast<int>(std::min<std::uint64_t>(share, 99));
}

std::wstring uploadProgressLine(const std::vector<UploadProgressEntry>& uploads) {
    std::wstring line;
    for (const UploadProgressEntry& u : uploads) {
        line += line.empty() ? L"正在上传 " : L" · ";
        line += u.name;
        line += L" ";
        line += std::to_wstring(u.percent);
        line += L"%";
    }
    return line;
}

bool applyUploadProgress(std::vector<UploadProgressEntry>& uploads, int id, int percent) {
    auto it = std::find_if(uploads.begin(), uploads.end(),
                           [id](const UploadProgressEntry& u) { return u.id == id; });
    if (it == uploads.end()) return false;
    if (percent < 0) {
        uploads.erase(it);
        return true;
    }
    const int clamped = std::min(percent, 100);
    if (it->percent == clamped) return false;
    it->percent = clamped;
    return true;
}

} // namespace zel
