// Access to the substitute server started by the test fixture
// (tools/devserver/testctl.py): its ports and its test controls.
#pragma once

#include <string>
#include <string_view>

namespace zeltest {

struct ControlReply {
    int status = 0;
    std::string body;
};

// Folder where the fixture left "port", "https_port" and "untrusted_port".
std::string devserverStateDir();
int devserverPort(const char* file = "port");

// "http://127.0.0.1:PORT/im" of the plain server.
std::string devserverBaseUrl();

// A request to the server's test controls ("/__test/..."), plain HTTP.
ControlReply devserverControl(std::string_view method, std::string_view path,
                              std::string_view body = {});

void devserverReset();
// Journal entries after `since` (JSON text with a "requests" array).
std::string devserverJournal(int since = 0);
// Highest journal sequence number so far.
int devserverJournalSeq();
void devserverPush(std::string_view user, std::string_view event, std::string_view data);
void devserverPushRaw(std::string_view user, std::string_view raw);
// {"path":…,"status":…,…} as the control expects.
void devserverForce(std::string_view json);
// Removes every forced answer still waiting.
void devserverUnforce();
void devserverDropStreams();
int devserverOpenStreams(std::string_view sid);
// Logs a demo student in directly and returns the token.
std::string devserverTokenFor(std::string_view sid);
std::string devserverAdminToken();

// A text as a JSON string, in its quotes: how the tests write the values of
// the bodies they send, push and save.
std::string jsonQuoted(std::string_view text);

// Polls `condition` every 50 ms until it holds or `timeoutMs` passes.
template <typename F> bool waitFor(F&& condition, int timeoutMs);

} // namespace zeltest

#include "support/devserver_wait_win.h"
