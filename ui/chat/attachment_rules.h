// Rules for sending pictures, files and voice clips from the chat panel:
// dialog filters, MIME types, the size limit, data URLs, the exact request
// bodies and the notice the user sees for every outcome. Pure functions; the
// dialogs, the file reading and the requests belong to the caller.
//
// Request bodies here carry no token: apiPost / userPostResult append it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "net/http.h"

namespace zel {

enum class AttachmentKind { Picture, File, VoiceClip };

// One entry of an open-file dialog's filter list.
struct FileDialogFilter {
    std::string label;    // UTF-8, e.g. "图片"
    std::string patterns; // e.g. "*.jpg;*.jpeg;*.png;*.webp"
};

std::vector<FileDialogFilter> attachmentDialogFilters(AttachmentKind kind);

// Path buffer of the open-file dialog, in UTF-16 code units.
inline constexpr int kAttachmentPathBufferLength = 260;

// The dialog's filter text: label NUL patterns NUL ... followed by a final NUL,
// so the returned string's data() can be handed to the dialog as is.
std::wstring fileDialogFilterText(const std::vector<FileDialogFilter>& filters);

// Largest file or voice clip that may be sent (20 MiB); pictures have no limit.
inline constexpr std::uint64_t kAttachmentSizeLimit = 20971520;

bool attachmentSizeAllowed(AttachmentKind kind, std::uint64_t size);

// Notice for a chosen file before anything is sent: "" when it may be sent,
// otherwise the text to show ("无法打开…", "…为空", "…超过 20MB 限制").
std::string attachmentReadNotice(AttachmentKind kind, bool opened, std::uint64_t size);

// MIME type of a picture from the text after the last "." of the whole path.
std::string imageMimeType(std::string_view path);
// MIME type of a voice clip from the text after the last "." of its file name.
std::string audioMimeType(std::string_view fileName);
inline constexpr std::string_view kFileMimeType = "application/octet-stream";

// Last component of a path (after the last "\" or "/"); the whole path when
// it has neither. UTF-8 in, UTF-8 out.
std::string fileNameOfPath(std::string_view path);

// "data:" + mime + ";base64," + Base64 of the bytes, no line breaks.
std::string makeDataUrl(std::string_view mime, std::string_view bytes);

// The conversation an attachment goes to, copied when the file is chosen.
struct AttachmentTarget {
    std::string kind; // "group", "p2p" or "room"
    std::string peer;
    std::string roomId;
};

struct AttachmentRequest {
    std::string path;
    std::string body;
};

// Upload bodies. The data URL is written as it stands (it holds no character
// that JSON escapes); names are escaped.
std::string pictureUploadBody(std::string_view dataUrl);
std::string fileUploadBody(std::string_view dataUrl, std::string_view name);
std::string clipUploadBody(std::string_view name, std::string_view dataUrl);

// The message that refers to an uploaded file, by the conversation's kind:
// "room" -> "/room/send", "p2p" -> private "/send", anything else -> group.
AttachmentRequest pictureMessageRequest(const AttachmentTarget& target, std::string_view fileId);
AttachmentRequest fileMessageRequest(const AttachmentTarget& target, std::string_view fileId,
                                     std::string_view name, std::uint64_t size);

// "/train/submit" body with the one clip stored by the clip upload.
std::string trainingSubmitBody(std::string_view clipFileId, std::string_view name,
                               std::string_view mime, std::uint64_t size);
inline constexpr std::string_view kPictureUploadPath = "/upload";
inline constexpr std::string_view kFileUploadPath = "/upload";
inline constexpr std::string_view kClipUploadPath = "/train/clip";
inline constexpr std::string_view kTrainingSubmitPath = "/train/submit";

// An exchange counts only when it was answered with status 200 and its body
// was read to the end.
bool attachmentExchangeAnswered(const HttpResult& r);

// Outcome of an upload: the stored file's id to refer to, or (fileId empty)
// the notice to show, after which the operation stops.
struct UploadOutcome {
    std::string fileId; // raw (unescaped) "file" value
    std::string notice;
};

UploadOutcome pictureUploadOutcome(const HttpResult& r);
UploadOutcome fileUploadOutcome(const HttpResult& r);
UploadOutcome clipUploadOutcome(const HttpResult& r);

// Notice after a message (text, picture or file): "" when the server
// confirmed it (success stays silent) or the login ends (which says so);
// otherwise "发送失败：" + the server's error, or + why no answer counts
// (ui/command_answer.h). An upload refused with 401 or 403 has no notice
// either.
std::string messageSendNotice(const HttpResult& r);

// Notice after the training submission: "训练任务已提交：" + the local file
// name only when the server confirmed it; "" when the login ends; otherwise
// "训练任务提交失败：" + the error or why no answer counts.
std::string trainingSubmitNotice(const HttpResult& r, std::string_view localFileName);

// The notice of an operation that could not be carried out at all (its
// worker ran out of memory building the body, say).
std::string attachmentFailureNotice(AttachmentKind kind);

// Why an exchange failed, for the notices above: "网络错误" when no complete
// answer arrived, "服务器返回状态 " + status otherwise.
std::string exchangeFailureText(const HttpResult& r);

// Caption of every attachment notice (a warning box).
inline constexpr std::string_view kAttachmentNoticeCaption = "消息";

} // namespace zel
