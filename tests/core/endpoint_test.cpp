/*
 * Checks how a server URL is split into host, port, secure flag and base path, which of several
 * candidate URLs wins, and how the process-wide server setting behaves when it changes. Parsing
 * tests pass URLs straight to endpointFromUrl and basePathOf, while the others store one with
 * setServerBaseUrl and read it back through the accessors. That setting outlives a test and is not
 * restored, so a test that reads it must set it first.
 */
#include "core/endpoint.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace zel;

namespace {

struct EndpointCase {
    const char* url;
    const char* host;
    uint16_t port;
    bool secure;
    const char* basePath;
};

TEST(Endpoint, DerivedFromBaseUrl) {
    // A URL without a scheme counts as secure, while a scheme other than exact "https" does not.
    // With no colon after the host the port follows that flag, 443 or 80. After a colon, digits
    // are read up to the first other character, so "12ab" gives 12. A missing path becomes "/im";
    // a given one keeps its trailing slash and query.
    const EndpointCase cases[] = {
        {"http://10.0.0.5:8080/im", "10.0.0.5", 8080, false, "/im"},
        {"10.0.0.5/im", "10.0.0.5", 443, true, "/im"},
        {"https://:9000/im", "DEFAULT", 9000, true, "/im"},
        {"https://example.org", "example.org", 443, true, "/im"},
        {"http://example.org", "example.org", 80, false, "/im"},
        {"HTTPS://example.org/im", "example.org", 80, false, "/im"}, // scheme is case-sensitive
        {"https://h:abc/im", "h", 0, true, "/im"},                   // no digits: default port
        {"https://h:12ab/im/", "h", 12, true, "/im/"},
        {"https://h/im?x=1", "h", 443, true, "/im?x=1"},
        {"", "DEFAULT", 443, true, "/im"},
        {"ftp://h:21/x", "h", 21, false, "/x"},
    };
    for (const auto& c : cases) {
        ServerEndpoint ep = endpointFromUrl(c.url, "DEFAULT");
        EXPECT_EQ(ep.host, c.host) << c.url;
        EXPECT_EQ(ep.port, c.port) << c.url;
        EXPECT_EQ(ep.secure, c.secure) << c.url;
        EXPECT_EQ(basePathOf(c.url), c.basePath) << c.url;
    }
}

TEST(Endpoint, SetterUpdatesProcessState) {
    setServerBaseUrl("http://127.0.0.1:8123/im/");
    EXPECT_EQ(serverBaseUrl(), "http://127.0.0.1:8123/im/");
    EXPECT_EQ(serverEndpoint().host, "127.0.0.1");
    EXPECT_EQ(serverEndpoint().port, 8123);
    EXPECT_FALSE(serverEndpoint().secure);
    EXPECT_EQ(basePath() + "/login", "/im//login"); // no slash is removed

    // The setter takes no fallback host, so an empty host is filled from defaultHost().
    setServerBaseUrl("https://:9000/im");
    EXPECT_EQ(serverEndpoint().host, std::string(defaultHost()));
}

TEST(Endpoint, DefaultUrlIsHttpsUnderIm) {
    // The empty fallback keeps a default URL that lacks a host from passing unnoticed.
    ServerEndpoint ep = endpointFromUrl(defaultBaseUrl(), "");
    EXPECT_TRUE(ep.secure);
    EXPECT_FALSE(ep.host.empty());
    EXPECT_EQ(ep.host, std::string(defaultHost()));
    std::string path = basePathOf(defaultBaseUrl());
    // Only the ending is compared, so a longer prefix is allowed. A path under three characters
    // would wrap the start index and make substr throw.
    EXPECT_EQ(path.substr(path.size() - 3), "/im");
}

TEST(Endpoint, BaseUrlPrecedence) {
    // The first non-empty argument wins; an empty string counts as not set.
    EXPECT_EQ(resolveBaseUrl("https://stored/im", "http://env/im"), "https://stored/im");
    EXPECT_EQ(resolveBaseUrl("", "http://env/im"), "http://env/im");
    EXPECT_EQ(resolveBaseUrl("", ""), std::string(defaultBaseUrl()));
    // The installation's server comes after the stored one and the environment's.
    EXPECT_EQ(resolveBaseUrl("https://stored/im", "http://env/im", "http://site/im"),
              "https://stored/im");
    EXPECT_EQ(resolveBaseUrl("", "http://env/im", "http://site/im"), "http://env/im");
    EXPECT_EQ(resolveBaseUrl("", "", "http://site/im"), "http://site/im");
    EXPECT_EQ(resolveBaseUrl("", "", ""), std::string(defaultBaseUrl()));
}

} // namespace

namespace {

// A worker holds the server of its login cycle while the next cycle sets
// another one: what it holds never changes under it (and is never freed
// while it reads, which the sanitizers would report).
TEST(ServerInEffect, AReaderKeepsItsServerWhileANewOneIsSet) {
    const std::string first = "http://first.example:8001/im";
    const std::string a = "https://a-rather-long-host-name-that-does-not-fit-inline.example/im";
    const std::string b = "http://b.example/im";
    setServerBaseUrl(first);
    // Taken before the writer starts, so it must still show the first server after 3000
    // replacements.
    const ServerConfigRef held = currentServer();
    std::atomic<bool> done{false};
    std::thread writer([&] {
        // Odd i sets a, so the last pass, i = 2999, leaves a in effect.
        for (int i = 0; i < 3000; ++i)
            setServerBaseUrl(i % 2 ? a : b);
        done = true;
    });
    int bad = 0;
    while (!done.load()) {
        const ServerConfigRef now = currentServer();
        // The writer may swap servers between these two reads, so url and now can differ. Each is
        // therefore checked against the permitted values and not against the other.
        const std::string url = serverBaseUrl();
        if (url != first && url != a && url != b) ++bad;
        if (now->basePath != "/im") ++bad;
        if (now->endpoint.host != "first.example" && now->endpoint.host != "b.example" &&
            now->endpoint.host.rfind("a-rather", 0) != 0)
            ++bad;
    }
    writer.join();
    EXPECT_EQ(bad, 0);
    EXPECT_EQ(held->baseUrl, first);
    EXPECT_EQ(held->endpoint.port, 8001);
    EXPECT_EQ(serverBaseUrl(), a); // the last one set
}

} // namespace
