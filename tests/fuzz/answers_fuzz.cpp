// Every reader of a server's answer over any bytes: the section rows of both
// kinds of login, chat messages and history, the model configuration, the
// remote desktop's events and frames, the update check and the message
// balloons. None may read out of bounds, loop or crash, whatever it is fed.
#include "ui/admin/admin_rows.h"
#include "ui/admin/model_config.h"
#include "ui/chat/chat_message.h"
#include "ui/frame/message_balloons.h"
#include "ui/lists/section_rows.h"
#include "ui/rdp/rdp_base64.h"
#include "ui/rdp/rdp_events.h"
#include "update/update_check.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    using namespace zel;
    for (const char* id : {"contacts", "rooms", "tt", "ext", "live"})
        (void)userSectionResult(id, text, "张伟");
    for (const char* id : {"servers", "online", "roster", "live"})
        (void)adminSectionResult(id, {std::string(text), std::string(text)});
    (void)parseChatHistory(text, "张伟");
    (void)parseChatMessage(text, "张伟");
    const ModelConfig config = readModelConfig(text);
    for (std::size_t f = 0; f < 5; ++f) {
        (void)modelBox(config, f, false);
        (void)assignmentBox(config, f);
    }
    (void)loadStatusText(text);
    (void)readSaveReply(HttpResult{200, std::string(text), true});
    (void)rdp::base64Decode(text);
    (void)rdp::readStatusReply(text);
    (void)rdp::readFrameEvent(text);
    (void)devrdp::readDeviceEvent("rdp-status", text);
    (void)updateQuestionText(readUpdateInfo(text));
    BalloonView view;
    view.trayIcon = true;
    (void)messageBalloon("message", text, view);
    (void)messageBalloon("room", text, view);
    return 0;
}
