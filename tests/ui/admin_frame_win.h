// The main window run in the test process as an administrator, with the
// means to drive its list panel (frame_driver_win.h).
#pragma once

#include "frame_driver_win.h"

#include "support/server_fixture_win.h"
#include "ui/main/main_window_win.h"
#include "ui/messages.h"

namespace zeltest {

inline constexpr int kAdminWait = kFrameWait;

// The administrator's navigation entries.
enum AdminEntry { kServersEntry = 0, kOnlineEntry = 1, kRosterEntry = 2, kLiveEntry = 4 };

class AdminFrameTest : public ServerTest, public FrameDriver {
  protected:
    void SetUp() override {
        ServerTest::SetUp();
        admin_ = signInAdmin();
    }
    void TearDown() override {
        closeFrame();
        ServerTest::TearDown();
    }

    // Runs the main window; it opens on the servers section.
    void openFrame() {
        ui_ = std::make_unique<UiThread>([] { zel::runMainWindow(); });
        HWND frame = waitThreadWindow(L"ZelWallMain", ui_->threadId(), kAdminWait);
        ASSERT_NE(frame, nullptr);
        ASSERT_TRUE(attach(frame));
        ASSERT_NE(listPanel(), nullptr);
    }

    // A body with the administrator token appended, as adminPost sends it.
    std::string withToken(const std::string& body) {
        return body.substr(0, body.size() - 1) + ",\"adminToken\":\"" + admin_.adminToken + "\"}";
    }

    zel::SavedAccount admin_;
};

} // namespace zeltest
