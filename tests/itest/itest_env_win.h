// Shared fixture of the integration tests: a clean server, this process
// pointed at it, and the login-ending flags cleared.
#pragma once

#include <gtest/gtest.h>

#include "core/endpoint.h"
#include "core/json.h"
#include "net/api.h"
#include "support/devserver_win.h"

#include <string>
#include <vector>

namespace zeltest {

class ServerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        devserverReset();
        zel::setServerBaseUrl(devserverBaseUrl());
        zel::authExpired = false;
        zel::authBanned = false;
    }

    // Journal entries received since `seq`, as element texts.
    static std::vector<std::string> journalSince(int seq) {
        return zel::jsonArrayItems(zel::jsonArrayText(devserverJournal(seq), "requests"));
    }
};

} // namespace zeltest
