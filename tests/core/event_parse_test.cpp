#include "net/event_parse.h"

#include <gtest/gtest.h>

#include <vector>

using namespace zel;

namespace {

TEST(EventBlock, NamesAndData) {
    struct Case {
        const char* block;
        const char* name;
        const char* data;
    };
    const Case cases[] = {
        {"event: chat\ndata: {\"a\":1}", "chat", "{\"a\":1}"},
        {"data: x", "message", "x"},
        {"data: a\ndata:b", "message", "a\nb"},
        {"event:\ndata: x", "", "x"},                     // "event:" alone sets an empty name
        {"data:\ndata: x", "message", "x"},               // an empty first data line adds nothing
        {"data: x\ndata:\ndata: y", "message", "x\n\ny"}, // a later empty line keeps its break
        {"event: a", "a", ""},                            // no data: not delivered by the reader
        {"event: a\r\ndata: v\r", "a", "v"},              // trailing CR removed per line
        {"data:    spaced", "message", "spaced"},         // all leading spaces removed
        {"event: a\nevent: b\ndata: 1", "b", "1"},
        {": comment\nid: 7\nretry: 10\ndata: z", "message", "z"},
        {" data: x", "message", ""}, // prefixes must start the line
        {"DATA: x", "message", ""},  // and are case-sensitive
        {"datax", "message", ""},    // "data:" needs its colon
        {"", "message", ""},
    };
    for (const auto& c : cases) {
        ServerEvent e = parseEventBlock(c.block);
        EXPECT_EQ(e.name, c.name) << c.block;
        EXPECT_EQ(e.data, c.data) << c.block;
    }
}

std::vector<std::pair<std::string, std::string>> feed(const std::vector<std::string>& chunks) {
    EventSplitter s;
    std::vector<std::pair<std::string, std::string>> out;
    for (const std::string& c : chunks) {
        s.append(c);
        drainEvents(s, [&](const std::string& n, const std::string& d) { out.emplace_back(n, d); });
    }
    return out;
}

TEST(EventSplitter, BlocksAcrossArbitraryChunks) {
    const std::string stream =
        "event: a\ndata: 1\n\n: keep-alive\n\ndata: 2\ndata: 3\n\nevent: x\n\n";
    // Every split point of the stream into two reads gives the same events.
    for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
        auto got = feed({stream.substr(0, cut), stream.substr(cut)});
        ASSERT_EQ(got.size(), 2u) << cut;
        EXPECT_EQ(got[0], (std::pair<std::string, std::string>{"a", "1"}));
        EXPECT_EQ(got[1], (std::pair<std::string, std::string>{"message", "2\n3"}));
    }
    // Byte by byte.
    std::vector<std::string> bytes;
    for (char c : stream)
        bytes.emplace_back(1, c);
    EXPECT_EQ(feed(bytes).size(), 2u);
}

TEST(EventSplitter, CrLfSeparatedBlocksAreNeverCut) {
    auto got = feed({"data: 1\r\n\r\ndata: 2\r\n\r\n"});
    EXPECT_TRUE(got.empty());
    EventSplitter s;
    s.append("data: 1\r\n\r\n");
    std::string block;
    EXPECT_FALSE(s.nextBlock(block));
    EXPECT_EQ(s.pendingSize(), 11u); // kept, never delivered
}

TEST(EventSplitter, LargeEventInSmallReads) {
    std::string payload(500000, 'x');
    std::string stream = "event: frame\ndata: " + payload + "\n\ndata: after\n\n";
    std::vector<std::string> chunks;
    for (std::size_t i = 0; i < stream.size(); i += 8192)
        chunks.push_back(stream.substr(i, 8192));
    auto got = feed(chunks);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].first, "frame");
    EXPECT_EQ(got[0].second.size(), payload.size());
    EXPECT_EQ(got[1].second, "after");
}

TEST(EventSplitter, IncompleteTailStaysPending) {
    EventSplitter s;
    s.append("data: 1\n\ndata: 2\n");
    std::string block;
    ASSERT_TRUE(s.nextBlock(block));
    EXPECT_EQ(block, "data: 1");
    EXPECT_FALSE(s.nextBlock(block));
    s.append("\n");
    ASSERT_TRUE(s.nextBlock(block));
    EXPECT_EQ(block, "data: 2");
    EXPECT_EQ(s.pendingSize(), 0u);
}

} // namespace
