// The event stream reader and the main window's stream worker against the
// substitute server.
#include "itest_env_win.h"

#include "core/settings.h"
#include "net/event_stream.h"

#include <memory>
#include <mutex>
#include <thread>

using namespace zel;
using namespace zeltest;

namespace {

// Drives streamEvents and sseWorker over live connections: a test pushes event blocks for one
// account through the substitute server and compares what the client's callbacks stored. A stream
// meant to stay open blocks its caller, so a runner gives it a thread of its own and ends it by
// raising an atomic flag and joining. The test thread sees results only through atomics and
// mutex-guarded vectors. Tests wait until the server counts the stream as open before they push
// anything.
constexpr const char* kSid = "2024001";

struct Collected {
    std::mutex lock;
    std::vector<std::pair<std::string, std::string>> events;

    std::size_t size() {
        std::lock_guard<std::mutex> g(lock);
        return events.size();
    }
};

// Runs streamEvents on a thread of its own until stopped.
struct StreamRunner {
    std::atomic<bool> stop{false};
    // Stays at -1 until streamEvents returns, so even a returned 0 can be told from a stream still
    // running.
    std::atomic<int> status{-1};
    Collected got;
    std::thread thread;

    void start(const std::string& token) {
        // The token is copied into the thread, since the caller's string need not outlive start().
        thread = std::thread([this, token] {
            status = streamEvents("/events?token=", token, stop,
                                  [this](const std::string& n, const std::string& d) {
                                      std::lock_guard<std::mutex> g(got.lock);
                                      got.events.emplace_back(n, d);
                                  });
        });
    }
    // A failed ASSERT leaves the test early, and destroying a joinable std::thread would terminate
    // the process. The flag goes up before the join, or the join would wait on an open stream. A
    // test may also have joined the thread already, or never started it.
    ~StreamRunner() {
        stop = true;
        if (thread.joinable()) thread.join();
    }
};

class EventStreamTest : public ServerTest {
  protected:
    std::string token_;
    void SetUp() override {
        ServerTest::SetUp();
        token_ = devserverTokenFor(kSid);
        ASSERT_FALSE(token_.empty());
    }
    bool connected(int n = 1) {
        return waitFor([&] { return devserverOpenStreams(kSid) >= n; }, kMustHappenMs);
    }
};

TEST_F(EventStreamTest, DeliversNamesAndMultiLineDataInOrder) {
    StreamRunner run;
    run.start(token_);
    ASSERT_TRUE(connected());
    devserverPush(kSid, "first", "{\"n\":1}");
    // With no event line the name falls back to "message". The second data line has no space after
    // its colon, yet both values come out without a leading one, joined by a line feed.
    devserverPushRaw(kSid, "data: line one\ndata:line two\n\n");
    devserverPushRaw(kSid, "event: third\nid: 3\n: comment\ndata: x\n\n");
    ASSERT_TRUE(waitFor([&] { return run.got.size() >= 3; }, kMustHappenMs));
    // Taken only after the wait, because size() locks the same non-recursive mutex.
    std::lock_guard<std::mutex> g(run.got.lock);
    EXPECT_EQ(run.got.events[0], (std::pair<std::string, std::string>{"first", "{\"n\":1}"}));
    EXPECT_EQ(run.got.events[1],
              (std::pair<std::string, std::string>{"message", "line one\nline two"}));
    EXPECT_EQ(run.got.events[2], (std::pair<std::string, std::string>{"third", "x"}));
}

TEST_F(EventStreamTest, CrLfSeparatedBlocksAreNeverDelivered) {
    StreamRunner run;
    run.start(token_);
    ASSERT_TRUE(connected());
    devserverPushRaw(kSid, "event: a\r\ndata: 1\r\n\r\ndata: 2\r\n\r\n");
    // Only two line feeds end a block: the CR LF separated blocks are not
    // cut, and join the next plain block as one event.
    devserverPushRaw(kSid, "event: marker\ndata: m\n\n");
    ASSERT_TRUE(waitFor([&] { return run.got.size() >= 1; }, kMustHappenMs));
    // Ending the stream makes the count final: once status has changed, no callback can add
    // another event, so the exact size and the unlocked reads below hold.
    devserverDropStreams();
    ASSERT_TRUE(waitFor([&] { return run.status.load() != -1; }, kMustHappenMs));
    EXPECT_EQ(run.status.load(), 200); // the stream ended normally
    ASSERT_EQ(run.got.size(), 1u);
    EXPECT_EQ(run.got.events[0].first, "marker");
    EXPECT_EQ(run.got.events[0].second, "1\n2\nm");
}

TEST_F(EventStreamTest, EndsWithinOneIdlePauseAfterStop) {
    StreamRunner run;
    run.start(token_);
    ASSERT_TRUE(connected());
    ULONGLONG t0 = GetTickCount64();
    run.stop = true;
    // Joined here instead of in the destructor so that the time the thread takes to end is
    // measured.
    run.thread.join();
    EXPECT_LT(GetTickCount64() - t0, 2500u); // well under the keep-alive pause
    EXPECT_EQ(run.status.load(), 200);
}

TEST_F(EventStreamTest, RefusedStreamReturnsTheStatus) {
    std::atomic<bool> stop{false};
    int status = streamEvents("/events?token=", "not-a-token", stop,
                              [](const std::string&, const std::string&) {});
    EXPECT_EQ(status, 401);
    EXPECT_FALSE(authExpired || authBanned); // the stream never touches the flags
}

// Stands in for the main window: keeps what the worker hands over, as the
// frame receives it ("name\ndata").
struct EventSink {
    std::mutex lock;
    std::vector<std::string> texts;

    // The returned function keeps a pointer to this sink, so the sink must outlive the worker. The
    // tests declare it first, which destroys it last.
    EventCallback callback() {
        return [this](const std::string& name, const std::string& data) {
            std::lock_guard<std::mutex> g(lock);
            texts.push_back(name + '\n' + data);
        };
    }
    std::size_t size() {
        std::lock_guard<std::mutex> g(lock);
        return texts.size();
    }
    // Returns a copy, since a reference could dangle once the worker's next push_back reallocates
    // the vector.
    std::string at(std::size_t i) {
        std::lock_guard<std::mutex> g(lock);
        return texts.at(i);
    }
};

struct WorkerRunner {
    // Must stay declared above thread: members are initialised in declaration order, and the
    // worker reads this flag as soon as it starts.
    std::atomic<bool> closing{false};
    std::thread thread;
    explicit WorkerRunner(EventSink& sink)
        : thread([this, deliver = sink.callback()] { sseWorker(closing, deliver); }) {}
    ~WorkerRunner() {
        closing = true;
        thread.join();
    }
};

class SseWorkerTest : public EventStreamTest {
  protected:
    void SetUp() override {
        EventStreamTest::SetUp();
        MasterSettings& s = settings();
        // sseWorker is given no token, so the account has to be stored and applied before a test
        // starts the worker.
        s.accounts = {{kSid, "张伟", token_, token_, false, 1}};
        s.selectedAccount = 0;
        applySelectedAccount();
    }
};

TEST_F(SseWorkerTest, PostsEventsAndReconnectsAfterADrop) {
    EventSink sink;
    WorkerRunner worker(sink);
    ASSERT_TRUE(connected());
    devserverPush(kSid, "message", "{\"kind\":\"group\"}");
    ASSERT_TRUE(waitFor([&] { return sink.size() == 1; }, kMustHappenMs));
    EXPECT_EQ(sink.at(0), "message\n{\"kind\":\"group\"}");

    devserverDropStreams();
    // Without first seeing zero, the next wait could be met by the old stream and measure no gap.
    ASSERT_TRUE(waitFor([&] { return devserverOpenStreams(kSid) == 0; }, kMustHappenMs));
    ULONGLONG dropped = GetTickCount64();
    ASSERT_TRUE(waitFor([&] { return devserverOpenStreams(kSid) >= 1; }, kMustHappenMs));
    ULONGLONG gap = GetTickCount64() - dropped;
    EXPECT_GE(gap, 2500u); // waits about three seconds before reconnecting
    EXPECT_LE(gap, 10000u);

    devserverPush(kSid, "read", "{\"peer\":\"x\"}");
    ASSERT_TRUE(waitFor([&] { return sink.size() == 2; }, kMustHappenMs));
    EXPECT_EQ(sink.at(1), "read\n{\"peer\":\"x\"}");
}

TEST_F(SseWorkerTest, RetriesRefusedStreamWithoutRaisingFlags) {
    // Set up before the worker starts, so that its first two attempts are the refused ones.
    devserverForce(R"({"path":"/events","status":401,"count":2})");
    int seq = devserverJournalSeq();
    EventSink sink;
    WorkerRunner worker(sink);
    ASSERT_TRUE(waitFor([&] { return devserverOpenStreams(kSid) >= 1; }, kMustHappenMs));
    auto entries = journalSince(seq);
    ASSERT_GE(entries.size(), 3u); // two refused attempts, then the stream
    for (const auto& e : entries)
        EXPECT_EQ(jsonString(e, "path"), "/events");
    EXPECT_EQ(jsonString(entries[0], "target"), "/im/events?token=" + token_);
    EXPECT_FALSE(authExpired);
    EXPECT_FALSE(authBanned);
}

TEST_F(SseWorkerTest, StopsPromptlyWhenClosing) {
    EventSink sink;
    // Held by pointer so the test can run the destructor at a chosen moment and time it.
    auto worker = std::make_unique<WorkerRunner>(sink);
    ASSERT_TRUE(connected());
    ULONGLONG t0 = GetTickCount64();
    worker.reset();                          // sets closing and joins
    EXPECT_LT(GetTickCount64() - t0, 2500u); // well under the keep-alive pause
}

} // namespace
