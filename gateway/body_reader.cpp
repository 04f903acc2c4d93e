/*
 * Turns bytes that arrive in arbitrary pieces into a message body, either counted down from a
 * known length or decoded from the chunked coding. BodyReader picks the mode when it is made; in
 * chunked mode it hands each piece to its ChunkedDecoder and copies the decoder's state. Progress
 * is kept in members between calls, so a cut may fall inside a size, a CRLF or the data. Once the
 * state leaves NeedMore it stays final, and only a completed body counts surplus bytes.
 */
#include "gateway/body_reader.h"

#include "gateway/header_text.h"

#include <algorithm>

namespace zel {

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

std::size_t ChunkedDecoder::feed(std::string_view in, std::string& out) {
    std::size_t i = 0;
    // The count returned stops before the offending byte, except for an oversized chunk, whose
    // size line is already used. Data appended earlier stays in `out`.
    auto fail = [&](BodyState why) {
        state = why;
        return i;
    };
    while (i < in.size() && state == BodyState::NeedMore) {
        const char c = in[i];
        switch (step_) {
        case Step::Size: {
            int v = hexValue(c);
            if (v >= 0) {
                // Tested before the shift, which would otherwise push the top four bits out and
                // wrap a huge size to a small one.
                if (size_ > (UINT64_MAX >> 4)) return fail(BodyState::TooLarge);
                // "1a" gives 1, then 1 * 16 + 10 = 26.
                size_ = (size_ << 4) | static_cast<std::uint64_t>(v);
                ++digits_;
            } else if (digits_ == 0) {
                return fail(BodyState::Malformed);
            } else if (isBlank(c)) {
                step_ = Step::SizeBlank;
            } else if (c == ';') {
                step_ = Step::Extension;
            } else if (c == '\r') {
                step_ = Step::SizeLf;
            } else {
                return fail(BodyState::Malformed);
            }
            if (++lineBytes_ > kMaxChunkLineBytes) return fail(BodyState::Malformed);
            ++i;
            break;
        }
        // After a blank no digit may follow, so "1 2" is malformed rather than read as 18.
        case Step::SizeBlank:
            if (c == ';')
                step_ = Step::Extension;
            else if (c == '\r')
                step_ = Step::SizeLf;
            else if (!isBlank(c))
                return fail(BodyState::Malformed);
            if (++lineBytes_ > kMaxChunkLineBytes) return fail(BodyState::Malformed);
            ++i;
            break;
        // Extension text is checked but dropped. The unsigned cast keeps bytes from 0x80 up from
        // comparing as negative control characters.
        case Step::Extension:
            if (c == '\r')
                step_ = Step::SizeLf;
            else if (c == '\n' || (static_cast<unsigned char>(c) < 0x20 && c != '\t'))
                return fail(BodyState::Malformed);
            if (++lineBytes_ > kMaxChunkLineBytes) return fail(BodyState::Malformed);
            ++i;
            break;
        case Step::SizeLf:
            if (c != '\n') return fail(BodyState::Malformed);
            ++i;
            // Subtracting cannot wrap, since this test keeps `decoded` within `limit`, while
            // adding the size could. With limit 10 and 6 decoded, a chunk of 5 fails before any of
            // its data is taken.
            if (size_ > limit - decoded) return fail(BodyState::TooLarge);
            if (size_ == 0) {
                // Must restart from the size line's count: zero at a trailer's LF is what marks
                // the empty line.
                lineBytes_ = 0;
                step_ = Step::TrailerLine;
            } else {
                left_ = size_;
                step_ = Step::Data;
            }
            break;
        case Step::Data: {
            // Neither operand is zero here, so each pass advances.
            std::size_t take =
                static_cast<std::size_t>(std::min<std::uint64_t>(left_, in.size() - i));
            out.append(in.data() + i, take);
            i += take;
            left_ -= take;
            decoded += take;
            if (left_ == 0) step_ = Step::DataCr;
            break;
        }
        case Step::DataCr:
            if (c != '\r') return fail(BodyState::Malformed);
            ++i;
            step_ = Step::DataLf;
            break;
        case Step::DataLf:
            if (c != '\n') return fail(BodyState::Malformed);
            ++i;
            size_ = 0;
            digits_ = 0;
            lineBytes_ = 0;
            step_ = Step::Size;
            break;
        case Step::TrailerLine:
            if (c == '\r') {
                step_ = Step::TrailerLf;
            } else if (c == '\n') {
                return fail(BodyState::Malformed);
            } else {
                ++lineBytes_;
            }
            // Counts CRs too, across all trailer lines, unlike `lineBytes_`.
            if (++trailerBytes_ > kMaxTrailerBytes) return fail(BodyState::Malformed);
            ++i;
            break;
        case Step::TrailerLf:
            if (c != '\n') return fail(BodyState::Malformed);
            ++i;
            if (lineBytes_ == 0) {
                state = BodyState::Complete; // the empty line after the trailers
            } else {
                lineBytes_ = 0;
                step_ = Step::TrailerLine;
            }
            break;
        }
    }
    return i;
}

BodyReader BodyReader::ofLength(std::uint64_t length) {
    BodyReader r;
    r.expected = length;
    // Complete before any feed, so whatever arrives counts as extra.
    if (length == 0) r.state = BodyState::Complete;
    return r;
}

BodyReader BodyReader::chunked(std::uint64_t limit) {
    BodyReader r;
    r.isChunked = true;
    r.decoder = ChunkedDecoder(limit);
    return r;
}

BodyState BodyReader::feed(std::string_view in) {
    if (state != BodyState::NeedMore) {
        if (state == BodyState::Complete) extraBytes += in.size();
        return state;
    }
    if (isChunked) {
        std::size_t used = decoder.feed(in, body);
        state = decoder.state;
        if (state == BodyState::Complete) extraBytes += in.size() - used;
        return state;
    }
    std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(expected, in.size()));
    // Room for a usual body at once; a larger one gets room for its whole
    // length once it outgrows that, so an announced length alone never takes
    // memory and a body never holds much more than its length.
    if (body.empty())
        body.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(expected, 65536)));
    else if (body.size() + take > body.capacity())
        body.reserve(body.size() + static_cast<std::size_t>(expected));
    body.append(in.data(), take);
    // Lowered only after the reserve above, which needs the old value: with 60000 of 100000 bytes
    // held, it adds the missing 40000.
    expected -= take;
    if (expected == 0) {
        state = BodyState::Complete;
        extraBytes += in.size() - take;
    }
    return state;
}

} // namespace zel
