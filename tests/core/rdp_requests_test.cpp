// Bodies and paths of the remote desktop requests of both views.
#include "net/api.h"
#include "ui/rdp/rdp_requests.h"

#include <gtest/gtest.h>

using namespace zel;

namespace {

// The bodies are compared as text, so the order of the fields and the lack of spaces count too.
TEST(RdpRequests, OwnComputerBodies) {
    EXPECT_EQ(rdp::authBody("me", "p\"w\\"), R"({"winUser":"me","winPwd":"p\"w\\"})");
    EXPECT_EQ(rdp::authBody("张伟", ""), R"({"winUser":"张伟","winPwd":""})");
    EXPECT_EQ(rdp::inputBody({"down", 960, 540, "left"}),
              R"({"type":"down","x":960,"y":540,"button":"left"})");
    EXPECT_EQ(rdp::inputBody({"move", 19, -79, "left"}),
              R"({"type":"move","x":19,"y":-79,"button":"left"})");
    EXPECT_EQ(rdp::inputBody(rdp::releaseEvent()), R"({"type":"up","x":0,"y":0,"button":"left"})");
    // The token goes last, after the fields above.
    EXPECT_EQ(addTokenField(rdp::inputBody({"up", 1, 2, "right"}), "token", "t1"),
              R"({"type":"up","x":1,"y":2,"button":"right","token":"t1"})");
    EXPECT_EQ(rdp::kStatusPath, "/rdp/status");
    EXPECT_EQ(rdp::kAuthPath, "/rdp/auth");
    EXPECT_EQ(rdp::kInputPath, "/rdp/input");
}

TEST(RdpRequests, DeviceIdsEscapedInBodiesEncodedInPaths) {
    // A raw & would end the value in a query and a raw quote would end the string in JSON, so the
    // same id needs a different treatment in each place. In the path a space becomes %20, not +.
    const std::string id = "lab&pc 3/\"x\"";
    EXPECT_EQ(devrdp::statusPath(id), "/admin/device/rdp/status?deviceId=lab%26pc%203%2F%22x%22");
    EXPECT_EQ(devrdp::authBody(id, "Administrator", "pw"),
              R"({"deviceId":"lab&pc 3/\"x\"","winUser":"Administrator","winPwd":"pw"})");
    EXPECT_EQ(devrdp::inputBody(id, {"down", -3, 7, "right"}),
              R"({"deviceId":"lab&pc 3/\"x\"","type":"down","x":-3,"y":7,"button":"right"})");
    // The path already has its ?, so the token is joined with &.
    EXPECT_EQ(addQueryParam(devrdp::statusPath("gpu-01"), "adminToken", "ab"),
              "/admin/device/rdp/status?deviceId=gpu-01&adminToken=ab");
    EXPECT_EQ(devrdp::kAuthPath, "/admin/device/rdp/auth");
    EXPECT_EQ(devrdp::kInputPath, "/admin/device/rdp/input");
}

// The path ends in an open `adminToken=`, so the suffix has to begin with the bare token: joined
// they read ?adminToken=0f3a&deviceId=lab%26pc%203.
TEST(RdpRequests, DeviceStreamPath) {
    EXPECT_EQ(devrdp::kStreamPath, "/admin/dev-events?adminToken=");
    // The token exactly as stored; the device id percent-encoded.
    EXPECT_EQ(devrdp::streamSuffix("0f3a", "lab&pc 3"), "0f3a&deviceId=lab%26pc%203");
    // An empty token or id drops no part of the suffix.
    EXPECT_EQ(devrdp::streamSuffix("", ""), "&deviceId=");
}

} // namespace
