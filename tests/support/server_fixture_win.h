// The fixture the window and integration tests share: a fresh substitute
// server state, the console pointed at it with clear login-ending flags,
// and a signed-in user whose saved login sits in this test program's own
// settings file.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "core/endpoint.h"
#include "core/settings.h"
#include "core/settings_store.h"
#include "net/api.h"
#include "support/devserver_win.h"
#include "support/ui_console_win.h"

namespace zeltest {

// The fixture's steps, for a test class that derives from another fixture.
struct ServerSession {
    void SetUpServer() {
        devserverReset();
        zel::setServerBaseUrl(devserverBaseUrl());
        zel::authExpired = false;
        zel::authBanned = false;
    }
    void TearDownServer() { useOwnSettings(""); }

    // Saves `login` as this program's only login, selects it, and makes this
    // thread's own requests (the test's direct calls) go as that login.
    const zel::SavedAccount& signIn(const zel::SavedAccount& login) {
        login_ = login;
        useOwnSettings(settingsJson({login_}, devserverBaseUrl()));
        zel::selectAccount(0);
        zel::setThreadIdentity(zel::sessionSnapshot());
        return login_;
    }
    const zel::SavedAccount& signInStudent(const std::string& sid) {
        return signIn(studentLogin(sid));
    }
    const zel::SavedAccount& signInAdmin() { return signIn(adminLogin()); }

    zel::SavedAccount login_;
};

class ServerTest : public ::testing::Test, protected ServerSession {
  protected:
    void SetUp() override { SetUpServer(); }
    void TearDown() override { TearDownServer(); }
};

} // namespace zeltest
