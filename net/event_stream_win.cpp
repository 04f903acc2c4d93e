#include "net/event_stream.h"

#include "core/endpoint.h"
#include "core/text.h"
#include "net/api.h"
#include "net/event_parse.h"
#include "net/winhttp_handle_win.h"

#include <thread>

namespace zel {

namespace {

// The stream runs WinHTTP asynchronously so that an idle stream can be left
// the moment the stop flag is set: each step waits on an event in slices of
// 200 ms and looks at the flag between slices.
struct AsyncRequest {
    HANDLE done = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    bool failed = false;
    DWORD value = 0;  // bytes available or bytes read
    char chunk[8192]; // read target; lives until the handle has closed

    ~AsyncRequest() {
        if (done) CloseHandle(done);
    }
};

void CALLBACK onStatus(HINTERNET, DWORD_PTR context, DWORD status, LPVOID info, DWORD length) {
    auto* req = reinterpret_cast<AsyncRequest*>(context);
    if (!req) return;
    switch (status) {
    case WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE:
    case WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE:
        SetEvent(req->done);
        break;
    case WINHTTP_CALLBACK_STATUS_DATA_AVAILABLE:
        req->value = info ? *static_cast<DWORD*>(info) : 0;
        SetEvent(req->done);
        break;
    case WINHTTP_CALLBACK_STATUS_READ_COMPLETE:
        req->value = length;
        SetEvent(req->done);
        break;
    case WINHTTP_CALLBACK_STATUS_REQUEST_ERROR:
        req->failed = true;
        SetEvent(req->done);
        break;
    case WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING:
        delete req; // last callback for the request handle
        break;
    default:
        break;
    }
}

enum class Wait { Done, Failed, Stopped };

Wait waitStep(AsyncRequest* req, const std::atomic<bool>& stop) {
    for (;;) {
        DWORD w = WaitForSingleObject(req->done, 200);
        if (w == WAIT_OBJECT_0) return req->failed ? Wait::Failed : Wait::Done;
        if (w != WAIT_TIMEOUT) return Wait::Failed;
        if (stop.load()) return Wait::Stopped;
    }
}

} // namespace

int streamEvents(std::string_view path, std::string_view suffix, const std::atomic<bool>& stop,
                 const EventCallback& onEvent) {
    WinHttpHandle session(WinHttpOpen(kUserAgent, WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
                                      WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS,
                                      WINHTTP_FLAG_ASYNC));
    if (!session) return 0;
    const ServerConfigRef server = requestServer();
    std::string target = server->basePath;
    target += path;
    target += suffix;
    HttpRequestHandles h;
    if (!openHttpRequest(session.get(), server->endpoint, L"GET", target, h)) return 0;

    // From here the request handle owns `req`: it is freed by the closing callback.
    HINTERNET request = h.request.get();
    auto* req = new AsyncRequest();
    DWORD_PTR context = reinterpret_cast<DWORD_PTR>(req);
    bool callbackSet =
        WinHttpSetOption(request, WINHTTP_OPTION_CONTEXT_VALUE, &context, sizeof(context)) &&
        WinHttpSetStatusCallback(request, onStatus,
                                 WINHTTP_CALLBACK_FLAG_ALL_COMPLETIONS |
                                     WINHTTP_CALLBACK_FLAG_HANDLES,
                                 0) != WINHTTP_INVALID_STATUS_CALLBACK;
    if (!callbackSet) {
        delete req;
        WinHttpSetStatusCallback(request, nullptr, 0, 0);
        return 0;
    }

    int status = 0;
    auto finish = [&](int result) {
        h.request.reset(); // closes the request; its callback frees req
        return result;
    };

    if (!WinHttpSendRequest(request, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0,
                            0, context))
        return finish(0);
    if (waitStep(req, stop) != Wait::Done) return finish(0);
    if (!WinHttpReceiveResponse(request, nullptr) || waitStep(req, stop) != Wait::Done)
        return finish(0);

    DWORD code = 0, size = sizeof(code);
    if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &code, &size, WINHTTP_NO_HEADER_INDEX))
        return finish(0);
    status = static_cast<int>(code);
    if (status != 200) return finish(status);

    EventSplitter splitter;
    while (!stop.load()) {
        if (!WinHttpQueryDataAvailable(request, nullptr)) break;
        if (waitStep(req, stop) != Wait::Done) break;
        if (req->value == 0) break; // the response has ended
        DWORD want =
            req->value < sizeof(req->chunk) ? req->value : static_cast<DWORD>(sizeof(req->chunk));
        if (!WinHttpReadData(request, req->chunk, want, nullptr)) break;
        if (waitStep(req, stop) != Wait::Done || req->value == 0) break;
        splitter.append(std::string_view(req->chunk, req->value));
        drainEvents(splitter, onEvent);
    }
    return finish(200);
}

void keepStreaming(std::string_view path, const std::function<std::string()>& suffix,
                   const std::atomic<bool>& closing, const EventCallback& onEvent) {
    while (!closing.load()) {
        streamEvents(path, suffix(), closing, onEvent);
        // Reconnect after 3 s, watching the flag so a closing window is not held up.
        for (int i = 0; i < 15 && !closing.load(); ++i)
            Sleep(200);
    }
}

void sseWorker(const std::atomic<bool>& closing, const EventCallback& deliver) {
    keepStreaming(
        "/events?token=", [] { return sessionSnapshot().token; }, closing, deliver);
}

} // namespace zel
