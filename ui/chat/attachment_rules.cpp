/*
 * Decides what is sent for an attachment and what the user is told, without doing any input or
 * output itself. An attachment passes through in order: the read notice, the MIME type, the upload
 * body, the upload outcome, then the message or training request that carries the returned file
 * id, and last the notice for that reply. Strings are the only link between the steps. An empty
 * read notice means go on, an empty file id means stop, and an empty final notice means say
 * nothing. Status 401 or 403 yields neither an id nor a notice.
 */
#include "ui/chat/attachment_rules.h"

#include "core/json.h"
#include "core/json_writer.h"
#include "core/text.h"
#include "ui/command_answer.h"

#include <utility>

namespace zel {

namespace {

// Text after the last "." of `text`, ASCII letters lower-cased; "" without a ".".
std::string lowerExtension(std::string_view text) {
    // The last dot of the whole text counts, even one in a folder name: "a.b/c" gives "b/c", which
    // matches no known type and so gets the caller's default.
    std::size_t dot = text.rfind('.');
    if (dot == std::string_view::npos) return {};
    std::string ext(text.substr(dot + 1));
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return ext;
}

// The fields every message body ends with, after "text":"".
std::string withTarget(JsonObject& body, const AttachmentTarget& t) {
    // A room body has no "kind" field, because its path already sets it apart. This test and the
    // one in messagePath must agree, or a body would go to the wrong path.
    if (t.kind == "room")
        body.str("roomId", t.roomId);
    else if (t.kind == "p2p")
        body.str("kind", "p2p").str("to", t.peer);
    else
        body.str("kind", "group");
    return body.text();
}

std::string_view messagePath(const AttachmentTarget& t) {
    return t.kind == "room" ? "/room/send" : "/send";
}

// A 401 or 403 ends the login, which says so: the operation stops silently.
bool loginEnds(const HttpResult& r) {
    return r.status == 401 || r.status == 403;
}

// Three results are possible: the id alone, from a complete 200 answer that holds one; the notice
// alone, for other failures, including a 200 without an id; or both empty, when the login ends.
UploadOutcome fileIdOrNotice(const HttpResult& r, std::string_view notice) {
    UploadOutcome out;
    if (attachmentExchangeAnswered(r)) out.fileId = jsonString(r.body, "file");
    if (out.fileId.empty() && !loginEnds(r)) out.notice = notice;
    return out;
}

} // namespace

std::vector<FileDialogFilter> attachmentDialogFilters(AttachmentKind kind) {
    switch (kind) {
    case AttachmentKind::Picture:
        return {{"图片", "*.jpg;*.jpeg;*.png;*.webp"}};
    case AttachmentKind::File:
        return {{"所有文件", "*.*"}};
    // The dialog opens on the first entry (the caller sets nFilterIndex to 1), so the audio types
    // come before all files.
    case AttachmentKind::VoiceClip:
        return {{"音频文件", "*.mp3;*.wav;*.flac;*.opus;*.m4a;*.ogg;*.aac;*.webm"},
                {"所有文件", "*.*"}};
    }
    return {};
}

std::wstring fileDialogFilterText(const std::vector<FileDialogFilter>& filters) {
    std::wstring out;
    for (const FileDialogFilter& f : filters) {
        out += toWide(f.label);
        // Appended as a single character, because a string literal would end at its first NUL and
        // add nothing.
        out += L'\0';
        out += toWide(f.patterns);
        out += L'\0';
    }
    // With the last pair's own NUL this makes the double NUL that ends the list: label, NUL,
    // "*.*", NUL, NUL.
    out += L'\0';
    return out;
}

// The limit itself is allowed: 20971520 bytes pass and 20971521 do not.
bool attachmentSizeAllowed(AttachmentKind kind, std::uint64_t size) {
    return kind == AttachmentKind::Picture || size <= kAttachmentSizeLimit;
}

// The opened test has to come first: sendAttachment passes size 0 for a file it could not open,
// which would otherwise be reported as empty.
std::string attachmentReadNotice(AttachmentKind kind, bool opened, std::uint64_t size) {
    switch (kind) {
    case AttachmentKind::Picture:
        if (!opened) return "无法打开图片文件";
        if (size == 0) return "图片文件为空";
        return {};
    case AttachmentKind::File:
        if (!opened) return "无法打开文件";
        if (size == 0) return "文件为空";
        if (!attachmentSizeAllowed(kind, size)) return "文件超过 20MB 限制";
        return {};
    case AttachmentKind::VoiceClip:
        if (!opened) return "无法打开音频文件";
        if (size == 0) return "音频文件为空";
        if (!attachmentSizeAllowed(kind, size)) return "音频超过 20MB 限制";
        return {};
    }
    return {};
}

// The name alone decides; the file's content is not looked at.
std::string imageMimeType(std::string_view path) {
    std::string ext = lowerExtension(path);
    if (ext == "png") return "image/png";
    if (ext == "webp") return "image/webp";
    return "image/jpeg"; // jpg, jpeg and everything else
}

std::string audioMimeType(std::string_view fileName) {
    // Extensions must be listed in lower case, since they are compared with the output of
    // lowerExtension.
    static constexpr std::pair<std::string_view, std::string_view> kTable[] = {
        {"mp3", "audio/mpeg"}, {"wav", "audio/wav"}, {"flac", "audio/flac"}, {"opus", "audio/ogg"},
        {"m4a", "audio/mp4"},  {"ogg", "audio/ogg"}, {"aac", "audio/aac"},   {"webm", "audio/webm"},
    };
    std::string ext = lowerExtension(fileName);
    for (const auto& [e, mime] : kTable)
        if (ext == e) return std::string(mime);
    // Reached through the dialog's all-files entry, for example, with an extension missing from
    // the table or with none.
    return "audio/mpeg";
}

// A path that ends in a separator gives an empty name.
std::string fileNameOfPath(std::string_view path) {
    std::size_t cut = path.find_last_of("\\/");
    if (cut == std::string_view::npos) return std::string(path);
    return std::string(path.substr(cut + 1));
}

std::string makeDataUrl(std::string_view mime, std::string_view bytes) {
    std::string encoded = base64Encode(bytes);
    std::string url;
    // 5 is the length of "data:" and 8 that of ";base64,". Reserving the exact size avoids
    // regrowing a large string: 20971520 bytes become 27962028 Base64 characters.
    url.reserve(5 + mime.size() + 8 + encoded.size());
    url += "data:";
    url += mime;
    url += ";base64,";
    url += encoded;
    return url;
}

// A data URL holds only its header and Base64 text: nothing to escape. It
// goes in as it is, so that the streamed upload finds its placeholder intact.
std::string quotedDataUrl(std::string_view dataUrl) {
    std::string out;
    out.reserve(dataUrl.size() + 2);
    out += '"';
    out += dataUrl;
    out += '"';
    return out;
}

// The data URL goes in through raw because quotedDataUrl has already put the quotes around it. The
// caller may pass a placeholder in its place, as framedUploadBody does.
std::string pictureUploadBody(std::string_view dataUrl) {
    return JsonObject()
        .str("kind", "image")
        .raw("dataUrl", quotedDataUrl(dataUrl))
        .num("duration", 0)
        .text();
}

std::string fileUploadBody(std::string_view dataUrl, std::string_view name) {
    return JsonObject()
        .str("kind", "file")
        .raw("dataUrl", quotedDataUrl(dataUrl))
        .str("name", name)
        .num("duration", 0)
        .text();
}

// This body has no "kind": clips have an upload path of their own, while pictures and files share
// one and are told apart by that field.
std::string clipUploadBody(std::string_view name, std::string_view dataUrl) {
    return JsonObject()
        .str("name", name)
        .raw("dataUrl", quotedDataUrl(dataUrl))
        .num("duration", 0)
        .text();
}

AttachmentRequest pictureMessageRequest(const AttachmentTarget& target, std::string_view fileId) {
    JsonObject body;
    body.str("image", fileId).str("msgType", "image").str("text", "");
    return {std::string(messagePath(target)), withTarget(body, target)};
}

// The size is that of the file itself, not of its longer Base64 text.
AttachmentRequest fileMessageRequest(const AttachmentTarget& target, std::string_view fileId,
                                     std::string_view name, std::uint64_t size) {
    JsonObject body;
    body.str("file", fileId)
        .str("msgType", "file")
        .str("name", name)
        .num("size", static_cast<int64_t>(size))
        .str("mime", "application/octet-stream")
        .str("text", "");
    return {std::string(messagePath(target)), withTarget(body, target)};
}

// The MIME type is the caller's, found from the clip's name, whereas fileMessageRequest writes a
// fixed generic type.
std::string trainingSubmitBody(std::string_view clipFileId, std::string_view name,
                               std::string_view mime, std::uint64_t size) {
    JsonObject clip;
    clip.str("file", clipFileId)
        .str("name", name)
        .str("mime", mime)
        .num("size", static_cast<int64_t>(size))
        .num("duration", 0)
        .str("text", "");
    return JsonObject()
        .str("framework", "sovits")
        .str("note", "")
        .array("clips", JsonArray().object(clip))
        .text();
}

bool attachmentExchangeAnswered(const HttpResult& r) {
    return r.status == 200 && r.complete;
}

std::string attachmentFailureNotice(AttachmentKind kind) {
    return kind == AttachmentKind::VoiceClip ? "训练任务提交失败：无法处理该文件"
                                             : "发送失败：无法处理该文件";
}

// A failed exchange with status 200 is one whose answer was cut short or unusable. Naming that
// status would read like success, so it gets the same text as no answer at all.
std::string exchangeFailureText(const HttpResult& r) {
    if (r.status == 0 || r.status == 200) return std::string(kNoAnswerText);
    return statusText(r.status);
}

UploadOutcome pictureUploadOutcome(const HttpResult& r) {
    return fileIdOrNotice(r, "图片上传失败");
}

UploadOutcome fileUploadOutcome(const HttpResult& r) {
    return fileIdOrNotice(r, "文件上传失败");
}

// The id sits one level down, in the "clip" object. The server's own error is read only from a
// complete 200 answer, so a 500 shows the fallback text after the prefix.
UploadOutcome clipUploadOutcome(const HttpResult& r) {
    UploadOutcome out;
    std::string error;
    if (attachmentExchangeAnswered(r)) {
        std::string clip = jsonObjectText(r.body, "clip");
        if (!clip.empty()) out.fileId = jsonString(clip, "file");
        error = jsonString(r.body, "error");
    }
    if (out.fileId.empty() && !loginEnds(r))
        out.notice = "音频上传失败：" + (error.empty() ? "服务端未返回片段" : error);
    return out;
}

// Success and the end of the login are both silent, so one test covers them.
std::string messageSendNotice(const HttpResult& r) {
    const CommandAnswer a = readCommandAnswer(r);
    if (a.done || a.loginEnds) return {};
    return "发送失败：" + a.text;
}

// Here success has a text of its own, so the end of the login needs a separate test, made first.
std::string trainingSubmitNotice(const HttpResult& r, std::string_view localFileName) {
    const CommandAnswer a = readCommandAnswer(r);
    if (a.loginEnds) return {};
    if (a.done) return "训练任务已提交：" + std::string(localFileName);
    return "训练任务提交失败：" + a.text;
}

} // namespace zel
