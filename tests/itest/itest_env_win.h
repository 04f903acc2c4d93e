// Shared fixture of the integration tests (the one the window tests use too)
// and a reader of the server's journal.
#pragma once

#include <gtest/gtest.h>

#include "core/json.h"
#include "support/devserver_win.h"
#include "support/server_fixture_win.h"

#include <string>
#include <vector>

namespace zeltest {

// Journal entries received since `seq`, as element texts.
inline std::vector<std::string> journalSince(int seq) {
    return zel::jsonArrayItems(zel::jsonArrayText(devserverJournal(seq), "requests"));
}

} // namespace zeltest
