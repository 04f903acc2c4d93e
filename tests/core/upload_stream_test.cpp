/*
 * Checks that an upload body sent in pieces, with the file inside it as a Base64 data URL, equals
 * the body built in one go. The body is first built around a placeholder, frameAroundDataUrl
 * splits it there into head and tail, and DataUrlBodyStream puts out the head, the encoded source
 * and the tail. StringSource plays the file, with short or failing reads, and drain joins the
 * pieces. The remaining tests cover the slicing encoder, the length and percent arithmetic and the
 * progress line.
 */
#include "core/text.h"
#include "net/api.h"
#include "ui/chat/attachment_rules.h"
#include "ui/chat/upload_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

using namespace zel;

namespace {

// The same size and seed give the same bytes on every run. The top byte is taken because the low
// bits of such a generator repeat after short periods.
std::string bytesOf(std::size_t n, unsigned seed) {
    std::string s(n, '\0');
    std::uint32_t x = seed * 2654435761u + 1;
    for (char& c : s) {
        x = x * 1664525u + 1013904223u;
        c = static_cast<char>(x >> 24);
    }
    return s;
}

// A source over a string that hands out at most `step` bytes per read (0:
// whatever is asked), failing at `failAt` bytes when that is set.
struct StringSource {
    std::string data;
    std::size_t step = 0;
    // The largest value stands for no failure, as no position reaches it.
    std::size_t failAt = static_cast<std::size_t>(-1);
    std::size_t pos = 0;
    bool operator()(char* buffer, std::size_t capacity, std::size_t& got) {
        // Checked at the start of a read, so a read that begins below `failAt` may still run past
        // it; the next one fails.
        if (pos >= failAt) return false;
        // At the end of the data this gives 0 bytes and still returns true: the end is not a
        // failure, and the stream has to tell the two apart.
        std::size_t n = std::min(capacity, data.size() - pos);
        if (step) n = std::min(n, step);
        std::copy_n(data.data() + pos, n, buffer);
        pos += n;
        got = n;
        return true;
    }
};

// False means that the source failed or fell short; an empty piece means the end. Pieces are added
// to `body`, so a caller that reuses it clears it first.
bool drain(DataUrlBodyStream& stream, std::string& body) {
    std::string piece;
    for (;;) {
        if (!stream.next(piece)) return false;
        if (piece.empty()) return true;
        body += piece;
    }
}

// Gives the three builders one argument order: a picture body takes no name, and a clip body takes
// the name first.
struct BodyKind {
    const char* label;
    std::string (*build)(std::string_view dataUrl, std::string_view name);
};

const BodyKind kBodies[] = {
    {"picture", [](std::string_view d, std::string_view) { return pictureUploadBody(d); }},
    {"file", [](std::string_view d, std::string_view n) { return fileUploadBody(d, n); }},
    {"clip", [](std::string_view d, std::string_view n) { return clipUploadBody(n, d); }},
};

TEST(UploadStream, JoinedPiecesEqualTheWholeBodyWithItsToken) {
    // The sizes cover every remainder of 3, the Base64 group, and the edges of the 64-byte slice.
    // Some slices are not multiples of 3, and steps of 1 and 7 force short reads. Names and token
    // hold quotes and backslashes, which need escaping.
    const std::size_t sizes[] = {1, 2, 3, 4, 5, 6, 7, 8, 64, 65, 66, 200, 1000, 4097};
    const std::size_t slices[] = {3, 4, 5, 64, 65};
    const std::size_t steps[] = {0, 1, 7};
    const std::string names[] = {"a.bin", "报告 \"终稿\" v2\\x.pdf", ""};
    const std::string token = "tok\"en\\1";
    for (const BodyKind& kind : kBodies)
        for (std::size_t size : sizes)
            for (std::size_t slice : slices)
                for (std::size_t step : steps)
                    for (const std::string& name : names) {
                        const std::string bytes = bytesOf(size, static_cast<unsigned>(size));
                        const std::string mime = "application/octet-stream";
                        // Both bodies go through the same builder and token call, one with the
                        // real data and one with the placeholder, so a difference can only come
                        // from framing or streaming.
                        const std::string want = addTokenField(
                            kind.build(makeDataUrl(mime, bytes), name), "token", token);

                        DataUrlBodyFrame frame;
                        ASSERT_TRUE(frameAroundDataUrl(
                            addTokenField(kind.build(kDataUrlPlaceholder, name), "token", token),
                            mime, frame));
                        DataUrlBodyStream stream(frame, bytes.size(), StringSource{bytes, step},
                                                 slice);
                        std::string got;
                        ASSERT_TRUE(drain(stream, got));
                        EXPECT_EQ(got, want) << kind.label << " size " << size << " slice " << slice
                                             << " step " << step;
                        EXPECT_EQ(stream.length(), want.size());
                    }
}

TEST(UploadStream, PlaceholderMustStandExactlyOnce) {
    DataUrlBodyFrame frame;
    EXPECT_FALSE(frameAroundDataUrl(R"({"kind":"file","dataUrl":"x"})", "a/b", frame));
    std::string twice = "{\"a\":\"" + std::string(kDataUrlPlaceholder) + "\",\"b\":\"" +
                        std::string(kDataUrlPlaceholder) + "\"}";
    EXPECT_FALSE(frameAroundDataUrl(twice, "a/b", frame));
    // A name full of quotes and control characters never forms the placeholder.
    std::string body = fileUploadBody(kDataUrlPlaceholder, "\x01\"\x01\"\x01");
    ASSERT_TRUE(frameAroundDataUrl(body, "a/b", frame));
    EXPECT_EQ(frame.head, R"({"kind":"file","dataUrl":"data:a/b;base64,)");
    // Quotes in the name gain a backslash while the control characters stay as they are.
    EXPECT_EQ(frame.tail, "\",\"name\":\"\x01\\\"\x01\\\"\x01\",\"duration\":0}");
}

TEST(UploadStream, FailingOrShortSourceEndsTheBody) {
    DataUrlBodyFrame frame{"{\"d\":\"data:x;base64,", "\"}"};
    const std::string bytes = bytesOf(100, 3);

    // With 100 bytes announced, reading must stop with an error once 40 or more have been taken.
    StringSource failing{bytes, 0, 40};
    DataUrlBodyStream broken(frame, bytes.size(), failing, 30);
    std::string body;
    EXPECT_FALSE(drain(broken, body));

    // The file turned out shorter than announced: the body cannot be completed.
    DataUrlBodyStream shorter(frame, bytes.size() + 5, StringSource{bytes}, 30);
    body.clear();
    EXPECT_FALSE(drain(shorter, body));

    // A longer file is read only up to the announced size.
    DataUrlBodyStream longer(frame, 10, StringSource{bytes}, 30);
    body.clear();
    ASSERT_TRUE(drain(longer, body));
    EXPECT_EQ(body, frame.head + base64Encode(bytes.substr(0, 10)) + frame.tail);
}

// Base64 turns 3 bytes into 4 characters, so bytes left over from one feed must be carried into
// the next, and padding may come only from finish. The 1001 bytes leave a remainder of 2, which
// exercises that last step.
TEST(UploadStream, Base64SlicerMatchesTheWholeEncoding) {
    const std::string bytes = bytesOf(1001, 9);
    const std::vector<std::size_t> cuts[] = {{}, {1}, {1, 1, 1}, {2, 5, 3}, {500}, {1000}};
    for (const auto& pattern : cuts) {
        Base64Slicer s;
        std::string out;
        std::size_t pos = 0;
        for (std::size_t n : pattern) {
            s.feed(std::string_view(bytes).substr(pos, n), out);
            pos += n;
        }
        s.feed(std::string_view(bytes).substr(pos), out);
        s.finish(out);
        EXPECT_EQ(out, base64Encode(bytes));
    }
    // Each started group of 3 counts as 4 characters: 20971520 bytes are 6990506 groups and 2
    // bytes, so 6990507 * 4 = 27962028. One more byte fills that group and the next opens another.
    const std::pair<std::uint64_t, std::uint64_t> lengths[] = {{0, 0},
                                                               {1, 4},
                                                               {2, 4},
                                                               {3, 4},
                                                               {4, 8},
                                                               {20971520, 27962028},
                                                               {20971521, 27962028},
                                                               {20971522, 27962032}};
    for (const auto& [n, want] : lengths)
        EXPECT_EQ(base64Length(n), want) << n;
    EXPECT_EQ(base64Length(1001), base64Encode(bytes).size());
}

// Percentages round down, so 100 means finished: 27962027 of 27962100 is still 99. An empty
// transfer counts as complete, and more than the total is held at 100. Near UINT64_MAX, a plain
// `sent * 100` would overflow.
TEST(UploadStream, TransferPercent) {
    struct Case {
        std::uint64_t sent, total;
        int want;
    };
    const Case cases[] = {
        {0, 100, 0},
        {1, 100, 1},
        {99, 100, 99},
        {100, 100, 100},
        {0, 0, 100},
        {1, 3, 33},
        {2, 3, 66},
        {27962027, 27962100, 99},
        {5, 1000, 0},
        {150, 100, 100},
        {UINT64_MAX - 1, UINT64_MAX, 99},
        {UINT64_MAX / 2, UINT64_MAX, 50},
    };
    for (const Case& c : cases)
        EXPECT_EQ(transferPercent(c.sent, c.total), c.want) << c.sent << "/" << c.total;
}

// Entries are found by their number, and the result tells whether anything changed. Percentages
// above 100 are held at 100, -1 removes the entry, and with no entries left the line is empty.
TEST(UploadStream, ProgressLineOfRunningUploads) {
    std::vector<UploadProgressEntry> uploads;
    EXPECT_EQ(uploadProgressLine(uploads), L"");
    uploads.push_back({1, L"报告.pdf", 0});
    uploads.push_back({2, L"photo.png", 0});
    EXPECT_TRUE(applyUploadProgress(uploads, 1, 45));
    EXPECT_FALSE(applyUploadProgress(uploads, 1, 45)); // unchanged
    EXPECT_FALSE(applyUploadProgress(uploads, 9, 10)); // unknown
    EXPECT_TRUE(applyUploadProgress(uploads, 2, 250)); // clamped
    EXPECT_EQ(uploadProgressLine(uploads), L"正在上传 报告.pdf 45% · photo.png 100%");
    EXPECT_TRUE(applyUploadProgress(uploads, 1, -1));
    EXPECT_EQ(uploadProgressLine(uploads), L"正在上传 photo.png 100%");
    EXPECT_TRUE(applyUploadProgress(uploads, 2, -1));
    EXPECT_EQ(uploadProgressLine(uploads), L"");
}

} // namespace
