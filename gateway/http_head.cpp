#include "gateway/http_head.h"

#include "gateway/header_text.h"

#include <limits>

namespace zel {

namespace {

constexpr std::string_view kBlankLine = "\r\n\r\n";

// Calls f(line) for each "\r\n"-separated line of the head, the first included.
template <typename F> void forEachLine(std::string_view head, F&& f) {
    // The last line has no "\r\n" after it, so the remainder is passed on as a line. An empty head
    // gives one call with an empty line.
    std::size_t start = 0;
    for (;;) {
        std::size_t end = head.find("\r\n", start);
        if (end == std::string_view::npos) {
            f(head.substr(start));
            return;
        }
        f(head.substr(start, end - start));
        start = end + 2;
    }
}

// "127.0.0.1", "localhost" or "[::1]", with or without ":<port>".
bool isLoopbackAuthority(std::string_view value) {
    static constexpr std::string_view kHosts[] = {"127.0.0.1", "localhost", "[::1]"};
    for (std::string_view host : kHosts) {
        if (!startsWithNoCase(value, host)) continue;
        std::string_view port = value.substr(host.size());
        if (port.empty()) return true;
        if (port.front() != ':') continue; // "localhost.evil" and the like
        port.remove_prefix(1);
        if (port.empty() || port.size() > 5) return false;
        for (char c : port)
            if (!isDigit(c)) return false;
        return true;
    }
    return false;
}

bool isLoopbackOrigin(std::string_view value) {
    static constexpr std::string_view kScheme = "http://";
    return startsWithNoCase(value, kScheme) && isLoopbackAuthority(value.substr(kScheme.size()));
}

// Calls f(line) for each header line of the head (the request line left out).
template <typename F> void forEachHeaderLine(std::string_view head, F&& f) {
    bool first = true;
    forEachLine(head, [&](std::string_view line) {
        if (first) { // the request line is no header
            first = false;
            return;
        }
        f(line);
    });
}

} // namespace

HeadReader::State HeadReader::append(std::string_view chunk) {
    if (state != State::NeedMore) return state;
    data.append(chunk);
    if (data.size() >= kBlankLine.size()) {
        // The mark may straddle two chunks, with up to three of its bytes already searched: after
        // 10 scanned bytes the search resumes at 7.
        std::size_t from = scanned_ >= 3 ? scanned_ - 3 : 0;
        std::size_t end = std::string_view(data).find(kBlankLine, from);
        if (end != std::string_view::npos) {
            headEnd = end;
            state = State::Complete;
            return state;
        }
        scanned_ = data.size();
    }
    // Reached only when no end was found, so body bytes arriving together with the end of the head
    // do not make it too large.
    if (data.size() > kMaxHeadBytes) state = State::TooLarge;
    return state;
}

RequestLine splitRequestLine(std::string_view head) {
    RequestLine r;
    std::string_view line = head.substr(0, head.find("\r\n"));
    std::size_t first = line.find(' ');
    if (line.empty() || first == std::string_view::npos || first + 1 >= line.size()) return r;
    std::size_t second = line.find(' ', first + 1);
    if (second == std::string_view::npos) return r;
    r.ok = true;
    r.method = std::string(line.substr(0, first));
    // In "GET /v1 HTTP/1.1" the spaces are at 3 and 7, so the path is 7 - 3 - 1 = 3 characters.
    r.path = std::string(line.substr(first + 1, second - first - 1));
    return r;
}

RequestFraming requestFraming(std::string_view head) {
    using Kind = RequestFraming::Kind;
    static constexpr std::string_view kLength = "content-length";
    static constexpr std::string_view kCoding = "transfer-encoding";
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

    bool malformed = false;
    bool haveLength = false;
    std::uint64_t length = 0;
    bool haveCoding = false;
    int codings = 0;      // coding names seen over every Transfer-Encoding line
    bool chunked = false; // the only one of them is "chunked"
    bool lastWasFraming = false;
    bool first = true;
    // A return inside leaves just the current line. Since malformed is never cleared, one bad line
    // decides the result whatever follows.
    forEachLine(head, [&](std::string_view line) {
        if (first) { // the request line
            first = false;
            return;
        }
        // Tested before the flag is reset below, so a second folded line still counts as part of
        // the same header.
        if (!line.empty() && isBlank(line.front())) {
            // A folded line continues the header before it.
            if (lastWasFraming) malformed = true;
            return;
        }
        lastWasFraming = false;
        std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) return;
        std::string_view rawName = line.substr(0, colon);
        std::string_view name = trimBlanks(rawName);
        bool isLength = equalsNoCase(name, kLength);
        bool isCoding = equalsNoCase(name, kCoding);
        if (!isLength && !isCoding) return;
        lastWasFraming = true;
        if (name.size() != rawName.size()) { // "Content-Length : 5"
            malformed = true;
            return;
        }
        std::string_view value = trimBlanks(line.substr(colon + 1));
        if (isLength) {
            if (value.empty()) {
                malformed = true;
                return;
            }
            std::uint64_t n = 0;
            for (char c : value) {
                if (c < '0' || c > '9') {
                    malformed = true;
                    return;
                }
                unsigned digit = static_cast<unsigned>(c - '0');
                // The test runs before multiplying, so the product cannot wrap. With n at
                // 1844674407370955161 a digit 5 still fits and gives exactly kMax, while a digit 6
                // saturates; further digits then keep kMax.
                n = (n > (kMax - digit) / 10) ? kMax : n * 10 + digit;
            }
            if (haveLength && n != length) malformed = true;
            haveLength = true;
            length = n;
            return;
        }
        haveCoding = true;
        // A comma-separated list; empty elements are allowed and ignored.
        forEachListItem(value, [&](std::string_view item) {
            ++codings;
            // A second name makes this false for good: "gzip, chunked" and "chunked, chunked" both
            // end with codings at 2.
            chunked = codings == 1 && equalsNoCase(item, "chunked");
        });
    });

    RequestFraming f;
    // A Transfer-Encoding with an empty value leaves codings at 0 and is refused here too.
    if (malformed || (haveCoding && (haveLength || codings != 1 || !chunked))) {
        f.kind = Kind::Malformed;
    } else if (haveCoding) {
        f.kind = Kind::Chunked;
    } else if (haveLength) {
        f.kind = Kind::Length;
        f.length = length;
    }
    return f;
}

bool isMethodToken(std::string_view method) {
    static constexpr std::string_view kSpecials = "!#$%&'*+-.^_`|~";
    if (method.empty()) return false;
    for (char c : method) {
        // Space, CR and LF are outside the set, so an accepted method cannot split the request
        // line.
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  kSpecials.find(c) != std::string_view::npos;
        if (!ok) return false;
    }
    return true;
}

bool originAllowed(std::string_view head) {
    static constexpr std::string_view kName = "Origin:";
    bool allowed = true;
    forEachHeaderLine(head, [&](std::string_view line) {
        if (!startsWithNoCase(line, kName)) return;
        std::string_view value = trimBlanks(line.substr(kName.size()));
        if (!isLoopbackOrigin(value)) allowed = false;
    });
    return allowed;
}

bool hostAllowed(std::string_view head) {
    bool foreignHost = false;
    bool fromBrowser = false;
    forEachHeaderLine(head, [&](std::string_view line) {
        if (startsWithNoCase(line, "Origin:") || startsWithNoCase(line, "Sec-Fetch-")) {
            fromBrowser = true;
            return;
        }
        std::size_t colon = line.find(':');
        if (colon == std::string_view::npos ||
            !equalsNoCase(trimBlanks(line.substr(0, colon)), "host"))
            return;
        if (!isLoopbackAuthority(trimBlanks(line.substr(colon + 1)))) foreignHost = true;
    });
    return !(foreignHost && fromBrowser);
}

} // namespace zel
