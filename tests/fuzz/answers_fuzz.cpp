// Every reader of a server's answer over any bytes: the section rows of both
// kinds of login, chat messages and history, the links in a message's text
// and its wrapping, the model configuration, the remote desktop's events and
// frames, the update check, the message balloons and the unread counts; and
// the readers of what another program puts on the clipboard (a bitmap's
// layout, a PNG's header). None may read out of bounds, loop or crash,
// whatever it is fed.
#include "ui/admin/admin_rows.h"
#include "ui/admin/model_config.h"
#include "core/text.h"
#include "ui/chat/chat_links.h"
#include "ui/chat/chat_message.h"
#include "ui/chat/chat_transfer.h"
#include "ui/chat/text_flow.h"
#include "ui/frame/message_balloons.h"
#include "ui/frame/unread_counts.h"
#include "ui/lists/section_rows.h"
#include "ui/rdp/rdp_base64.h"
#include "ui/rdp/rdp_events.h"
#include "update/update_check.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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
    (void)readSaveReply(text);
    (void)rdp::base64Decode(text);
    (void)rdp::readStatusReply(text);
    (void)rdp::readFrameEvent(text);
    (void)devrdp::readDeviceEvent("rdp-status", text);
    (void)updateQuestionText(readUpdateInfo(text));
    BalloonView view;
    view.trayIcon = true;
    (void)messageBalloon("message", text, view);
    (void)messageBalloon("room", text, view);
    UnreadView unread;
    unread.me = "张伟";
    for (const char* event : {"message", "room", "room-kicked"})
        (void)unreadChangeFor(event, text, unread);

    const std::wstring wide = toWide(text);
    const std::vector<LinkSpan> links = findLinks(wide);
    for (const LinkSpan& l : links)
        if (l.start + l.length > wide.size() || !isOpenableLink(linkText(wide, l)))
            __builtin_trap();
    const TextFlow flow = flowText(wide, static_cast<int>(size % 97), links,
                                   [](std::wstring_view c) { return 1 + c[0] % 7; });
    for (const FlowRun& r : flow.runs)
        if (r.start + r.length > wide.size() || r.line >= flow.lineCount) __builtin_trap();
    (void)chatMessageMenu(parseChatMessage(text, "张伟"));
    if (const auto dib = dibLayout(text))
        if (dib->pixelsOffset + dib->pixelsSize > size) __builtin_trap();
    (void)pngSize(text);
    if (pngFileLength(text) > size) __builtin_trap();
    return 0;
}
