// Reading the remote desktop replies and the events of both streams.
#include "ui/rdp/rdp_events.h"

#include <gtest/gtest.h>

using namespace zel;

namespace {

TEST(RdpEvents, StatusReply) {
    // The height comes as the string "1080" and is read as a number just like the width.
    rdp::StatusReply r = rdp::readStatusReply(
        R"({"ok":true,"agentOnline":true,"authed":true,"lastFrame":{"data":"QUJD","w":1920,"h":"1080"}})");
    EXPECT_TRUE(r.agentOnline);
    EXPECT_TRUE(r.authed);
    EXPECT_EQ(r.frame.data, "QUJD");
    EXPECT_EQ(r.frame.w, 1920);
    EXPECT_EQ(r.frame.h, 1080);

    // A null lastFrame reads as an empty frame, and r is replaced as a whole, so nothing of the
    // earlier reply remains.
    r = rdp::readStatusReply(R"({"agentOnline":true,"authed":false,"lastFrame":null})");
    EXPECT_TRUE(r.agentOnline);
    EXPECT_FALSE(r.authed);
    EXPECT_TRUE(r.frame.empty());

    // Only "agentOnline" counts in the reply, and a failed exchange reads as offline.
    r = rdp::readStatusReply(R"({"online":true})");
    EXPECT_FALSE(r.agentOnline);
    r = rdp::readStatusReply("");
    EXPECT_FALSE(r.agentOnline || r.authed || !r.frame.empty());

    // A frame's keys outside "lastFrame" are not a frame.
    r = rdp::readStatusReply(R"({"agentOnline":true,"data":"QUJD","w":3})");
    // Reading the keys from the outer object would give a width of 3 here.
    EXPECT_TRUE(r.frame.empty());
    EXPECT_EQ(r.frame.w, 0);
}

TEST(RdpEvents, Verdicts) {
    rdp::AuthVerdict v = rdp::readVerdict(R"({"ok":true})");
    EXPECT_TRUE(v.ok);
    EXPECT_EQ(v.reason, "");
    v = rdp::readVerdict(R"({"ok":false,"reason":"密码错误"})");
    EXPECT_FALSE(v.ok);
    EXPECT_EQ(v.reason, "密码错误");
    // An empty answer counts as a refusal, never as a success.
    v = rdp::readVerdict("");
    EXPECT_FALSE(v.ok);
}

TEST(RdpEvents, StatusEventOnlineRule) {
    // Either "online" or "agentOnline" is enough, so false beside true is online. The number 1
    // counts as true, the string "true" does not.
    const struct {
        const char* data;
        bool online, authed;
    } cases[] = {
        {R"({"online":true,"agentOnline":false,"authed":true})", true, true},
        {R"({"agentOnline":1,"authed":false})", true, false},
        {R"({"online":false,"agentOnline":true})", true, false},
        {R"({"online":false})", false, false},
        {R"({"online":"true"})", false, false}, // a string is not true
        {"", false, false},
    };
    for (const auto& c : cases) {
        rdp::StatusEvent e = rdp::readStatusEvent(c.data);
        EXPECT_EQ(e.online, c.online) << c.data;
        EXPECT_EQ(e.authed, c.authed) << c.data;
    }
}

TEST(RdpEvents, FrameEvent) {
    // The JSON escape \/ must be resolved before decoding, since the slash is a Base64 character.
    // Zero and negative sizes are passed on as sent.
    rdp::FrameData f = rdp::readFrameEvent(R"({"w":0,"h":-1,"data":"Q\/8="})");
    EXPECT_EQ(f.data, "Q/8=");
    EXPECT_EQ(f.w, 0);
    EXPECT_EQ(f.h, -1);
    // Whether a frame is empty depends on its data, not on its size.
    EXPECT_TRUE(rdp::readFrameEvent(R"({"data":"","w":10,"h":10})").empty());
}

TEST(RdpEvents, DeviceStreamRules) {
    using devrdp::EventKind;
    // The event name chooses the kind and which part of the result is filled: status, frame or
    // verdict.
    devrdp::DeviceEvent e =
        devrdp::readDeviceEvent("rdp-status", R"({"deviceId":"d1","online":true,"authed":true})");
    EXPECT_EQ(e.kind, EventKind::Status);
    EXPECT_TRUE(e.status.online);
    EXPECT_TRUE(e.status.authed);

    e = devrdp::readDeviceEvent("rdp-frame", R"({"data":"QUJD","w":800,"h":600})");
    EXPECT_EQ(e.kind, EventKind::Frame);
    EXPECT_EQ(e.frame.data, "QUJD");
    EXPECT_EQ(e.frame.w, 800);

    e = devrdp::readDeviceEvent("rdp-auth-result", R"({"ok":false,"reason":"拒绝"})");
    EXPECT_EQ(e.kind, EventKind::AuthResult);
    EXPECT_FALSE(e.verdict.ok);
    EXPECT_EQ(e.verdict.reason, "拒绝");

    // Names are compared exactly, so other capitals or a trailing blank give Ignore even though
    // the data would read as a status.
    for (const char* other : {"message", "online", "RDP-STATUS", "rdp-status ", ""})
        EXPECT_EQ(devrdp::readDeviceEvent(other, R"({"online":true})").kind, EventKind::Ignore)
            << other;
}

} // namespace
