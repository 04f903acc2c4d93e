// Every message the console posts between its threads and windows, with the
// record it carries. Posting and taking go through the typed helpers of
// ui/post_win.h, which read the record type from these declarations, so a
// receiver can never take a record as another type. Values are offsets from
// WM_APP; those of the main window are relied on by the windows and threads
// that post to it.
//
// A message either carries a heap record (owned by the receiver from the
// moment the post succeeds) or only plain values in its two parameters.
#pragma once

#include <cstddef>
#include <string>
#include <type_traits>
#include <utility>

namespace zel {

inline constexpr unsigned kWmApp = 0x8000; // WM_APP

// Base of every posted record: whoever ends up holding one it cannot deliver
// frees it through this, without knowing what it is.
struct PostedRecord {
    virtual ~PostedRecord() = default;
};
template <typename T> struct Posted final : PostedRecord {
    explicit Posted(T v) : value(std::move(v)) {}
    T value;
};

// The message has nothing to free: its parameters are plain values.
struct Plain {};

template <unsigned Offset, typename Record> struct Message {
    static constexpr unsigned id = kWmApp + Offset;
    using RecordType = Record;
    static constexpr bool carriesRecord = !std::is_same_v<Record, Plain>;
};

// Records, defined next to the code that fills them.
struct ListLoadResult;      // ui/list_row.h
struct ActionResult;        // ui/list_row.h
struct CandidateList;       // ui/posted_records.h
struct TextPair;            // ui/posted_records.h
struct ChatHistoryResult;   // ui/chat/chat_records.h
struct BlockStatusResult;   // ui/chat/chat_records.h
struct BlockToggleResult;   // ui/chat/chat_records.h
struct ChatSendFailure;     // ui/chat/chat_records.h
struct ChatFileOffer;       // ui/chat/chat_records.h
struct AccOperationOutcome; // ui/login/account_rules.h
struct UpdateMessage;       // ui/update/update_flow.h
struct SaveOutcome;         // ui/admin/model_config.h
namespace rdp {
struct StatusReply; // ui/rdp/rdp_events.h
struct AuthVerdict; // ui/rdp/rdp_events.h
} // namespace rdp
namespace devrdp {
struct DeviceEvent; // ui/rdp/rdp_events.h
}

// ---- the main window (ZelWallMain) -----------------------------------------
using MsgShowSection = Message<0x01, Plain>;       // wParam: entry index
using MsgServerEvent = Message<0x02, std::string>; // "name\ndata"
using MsgRowAction = Message<0x1E, Plain>; // wParam: row (-1 header), lParam: 0 left, 1 right
using MsgListLoaded = Message<0x1F, ListLoadResult>;    //
using MsgOpenDownloaded = Message<0x28, std::wstring>;  // local file path
using MsgReplayFailed = Message<0x29, std::wstring>;    // text to show
using MsgRosterDone = Message<0x2A, ActionResult>;      // wParam: failed flag
using MsgTimetableDone = Message<0x2B, ActionResult>;   // wParam: failed flag
using MsgRoomCandidates = Message<0x2C, CandidateList>; //
using MsgRoomDone = Message<0x2D, ActionResult>;        // wParam: failed flag
using MsgLiveDone = Message<0x2E, ActionResult>;        // wParam: failed flag
using MsgUpdateResult = Message<0x2F, UpdateMessage>;   // wParam: 2 error, else 0
using MsgInviteCandidates = Message<0x30, CandidateList>;
using MsgOnlineDone = Message<0x31, ActionResult>; // wParam: failed flag
using MsgMatchState = Message<0x34, bool>;         // wParam: 2 when "/match" got no answer
using MsgMatched = Message<0x35, std::string>;     // peer name
using MsgRoomKicked = Message<0x36, std::wstring>; // room name
using MsgClassRemind = Message<0x37, TextPair>;    // balloon title and text
using MsgBanned = Message<0x38, std::wstring>;     // reason
using MsgLoginEnd = Message<0x39, Plain>;          // wParam: 1 banned, 0 expired
using MsgTray = Message<0x3C, Plain>;              // wParam: icon id, lParam: mouse notification
using MsgDevicePanelClosed = Message<0x3E, Plain>; //
using MsgUpdateProgress = Message<0x40, Plain>; // wParam: percent 0..100 or -1, lParam: 1 running

// ---- the chat panel (ZelChatPanel) -----------------------------------------
using MsgChatHistory = Message<0x50, ChatHistoryResult>;
using MsgChatAppend = Message<0x51, std::string>; // one message's JSON
using MsgChatBlockStatus = Message<0x52, BlockStatusResult>;
using MsgChatBlockToggled = Message<0x53, BlockToggleResult>;
using MsgChatNotice = Message<0x54, std::wstring>; // text to show
using MsgChatUploadProgress =
    Message<0x55, Plain>; // wParam: upload id, lParam: percent or -1 at the end
using MsgChatSendFailed = Message<0x56, ChatSendFailure>;
using MsgChatOfferFiles = Message<0x57, ChatFileOffer>; // files dropped on the panel

// ---- the model configuration panel (ZelModelPanel) --------------------------
using MsgModelConfigLoaded = Message<0x70, std::string>; // the reply, "" when none came
using MsgModelConfigSaved = Message<0x71, SaveOutcome>;  // wParam: 1 failed, 0 saved

// ---- the own remote desktop panel (ZelRdpPanel) -----------------------------
using MsgRdpStatusLoaded = Message<0x80, rdp::StatusReply>; // the status request's answer
using MsgRdpSignedIn = Message<0x81, rdp::AuthVerdict>;     // the sign-in request's answer
using MsgRdpFrame = Message<0x82, Plain>;      // the newest frame waits in the panel's slot
using MsgRdpFrameReady = Message<0x83, Plain>; // the panel's decoder has a frame to show
// Sent (never posted) to either remote desktop view with lParam pointing to
// a RemoteViewSnapshot (ui/rdp/remote_view_win.h) to fill; for tests.
using MsgRdpSnapshot = Message<0x8F, Plain>;

// ---- the device remote desktop view (ZelDevRdpPanel) -------------------------
using MsgDevRdpEvent = Message<0x90, devrdp::DeviceEvent>; // status or sign-in verdict
using MsgDevRdpFrame = Message<0x91, Plain>; // the newest frame waits in the view's slot
using MsgDevRdpStatusLoaded = Message<0x92, rdp::StatusReply>; // the status request's answer
using MsgDevRdpSignedIn = Message<0x93, rdp::AuthVerdict>;     // the sign-in request's answer
using MsgDevRdpFrameReady = Message<0x94, Plain>; // the view's decoder has a frame to show

// ---- the account dialog (ZelAccDlg) ----------------------------------------
using MsgAccListLoaded = Message<0x60, std::string>; // the server's reply
using MsgAccOperationDone = Message<0x61, AccOperationOutcome>;

template <typename... M> struct MessageList {};

// Every message above; the catalogue's checks and the release of records
// that cannot be delivered walk this list.
using AllMessages =
    MessageList<MsgShowSection, MsgServerEvent, MsgRowAction, MsgListLoaded, MsgOpenDownloaded,
                MsgReplayFailed, MsgRosterDone, MsgTimetableDone, MsgRoomCandidates, MsgRoomDone,
                MsgLiveDone, MsgUpdateResult, MsgInviteCandidates, MsgOnlineDone, MsgMatchState,
                MsgMatched, MsgRoomKicked, MsgClassRemind, MsgBanned, MsgLoginEnd, MsgTray,
                MsgDevicePanelClosed, MsgUpdateProgress, MsgChatHistory, MsgChatAppend,
                MsgChatBlockStatus, MsgChatBlockToggled, MsgChatNotice, MsgChatUploadProgress,
                MsgChatSendFailed, MsgModelConfigLoaded, MsgModelConfigSaved, MsgRdpStatusLoaded,
                MsgRdpSignedIn, MsgRdpFrame, MsgRdpFrameReady, MsgRdpSnapshot, MsgDevRdpEvent,
                MsgDevRdpFrame, MsgDevRdpStatusLoaded, MsgDevRdpSignedIn, MsgDevRdpFrameReady,
                MsgAccListLoaded, MsgAccOperationDone, MsgChatOfferFiles>;

namespace detail {
template <typename... M> constexpr bool idsDistinct(MessageList<M...>) {
    constexpr unsigned ids[] = {M::id...};
    for (std::size_t i = 0; i < sizeof...(M); ++i)
        for (std::size_t j = i + 1; j < sizeof...(M); ++j)
            if (ids[i] == ids[j]) return false;
    return true;
}
template <typename... M> constexpr bool carriesRecord(unsigned id, MessageList<M...>) {
    return ((M::id == id && M::carriesRecord) || ...);
}
} // namespace detail

static_assert(detail::idsDistinct(AllMessages{}), "two messages share a value");

// True when `id` is a message of the catalogue that carries a record.
constexpr bool messageCarriesRecord(unsigned id) {
    return detail::carriesRecord(id, AllMessages{});
}

} // namespace zel
