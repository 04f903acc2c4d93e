#include "ui/chat/attachment_rules.h"

#include "core/json.h"
#include "core/text.h"

#include <utility>

namespace zel {

namespace {

// Text after the last "." of `text`, ASCII letters lower-cased; "" without a ".".
std::string lowerExtension(std::string_view text) {
    std::size_t dot = text.rfind('.');
    if (dot == std::string_view::npos) return {};
    std::string ext(text.substr(dot + 1));
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return ext;
}

void appendQuoted(std::string& out, std::string_view escaped) {
    out += '"';
    out += escaped;
    out += '"';
}

// The tail every message body shares, after "text":"".
void appendTargetTail(std::string& body, const AttachmentTarget& t) {
    if (t.kind == "room") {
        body += ",\"roomId\":";
        appendQuoted(body, jsonEscape(t.roomId));
    } else if (t.kind == "p2p") {
        body += ",\"kind\":\"p2p\",\"to\":";
        appendQuoted(body, jsonEscape(t.peer));
    } else {
        body += ",\"kind\":\"group\"";
    }
    body += '}';
}

std::string_view messagePath(const AttachmentTarget& t) {
    return t.kind == "room" ? "/room/send" : "/send";
}

UploadOutcome fileIdOrNotice(const HttpResult& r, std::string_view notice) {
    UploadOutcome out;
    if (attachmentExchangeAnswered(r)) out.fileId = jsonString(r.body, "file");
    if (out.fileId.empty()) out.notice = notice;
    return out;
}

} // namespace

std::vector<FileDialogFilter> attachmentDialogFilters(AttachmentKind kind) {
    switch (kind) {
    case AttachmentKind::Picture:
        return {{"图片", "*.jpg;*.jpeg;*.png;*.webp"}};
    case AttachmentKind::File:
        return {{"所有文件", "*.*"}};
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
        out += L'\0';
        out += toWide(f.patterns);
        out += L'\0';
    }
    out += L'\0';
    return out;
}

bool attachmentSizeAllowed(AttachmentKind kind, std::uint64_t size) {
    return kind == AttachmentKind::Picture || size <= kAttachmentSizeLimit;
}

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

std::string imageMimeType(std::string_view path) {
    std::string ext = lowerExtension(path);
    if (ext == "png") return "image/png";
    if (ext == "webp") return "image/webp";
    return "image/jpeg"; // jpg, jpeg and everything else
}

std::string audioMimeType(std::string_view fileName) {
    static constexpr std::pair<std::string_view, std::string_view> kTable[] = {
        {"mp3", "audio/mpeg"}, {"wav", "audio/wav"}, {"flac", "audio/flac"}, {"opus", "audio/ogg"},
        {"m4a", "audio/mp4"},  {"ogg", "audio/ogg"}, {"aac", "audio/aac"},   {"webm", "audio/webm"},
    };
    std::string ext = lowerExtension(fileName);
    for (const auto& [e, mime] : kTable)
        if (ext == e) return std::string(mime);
    return "audio/mpeg";
}

std::string fileNameOfPath(std::string_view path) {
    std::size_t cut = path.find_last_of("\\/");
    if (cut == std::string_view::npos) return std::string(path);
    return std::string(path.substr(cut + 1));
}

std::string makeDataUrl(std::string_view mime, std::string_view bytes) {
    std::string encoded = base64Encode(bytes);
    std::string url;
    url.reserve(5 + mime.size() + 8 + encoded.size());
    url += "data:";
    url += mime;
    url += ";base64,";
    url += encoded;
    return url;
}

std::string pictureUploadBody(std::string_view dataUrl) {
    std::string body;
    body.reserve(dataUrl.size() + 64);
    body += "{\"kind\":\"image\",\"dataUrl\":";
    appendQuoted(body, dataUrl);
    body += ",\"duration\":0}";
    return body;
}

std::string fileUploadBody(std::string_view dataUrl, std::string_view name) {
    std::string escapedName = jsonEscape(name);
    std::string body;
    body.reserve(dataUrl.size() + escapedName.size() + 64);
    body += "{\"kind\":\"file\",\"dataUrl\":";
    appendQuoted(body, dataUrl);
    body += ",\"name\":";
    appendQuoted(body, escapedName);
    body += ",\"duration\":0}";
    return body;
}

std::string clipUploadBody(std::string_view name, std::string_view dataUrl) {
    std::string escapedName = jsonEscape(name);
    std::string body;
    body.reserve(dataUrl.size() + escapedName.size() + 48);
    body += "{\"name\":";
    appendQuoted(body, escapedName);
    body += ",\"dataUrl\":";
    appendQuoted(body, dataUrl);
    body += ",\"duration\":0}";
    return body;
}

AttachmentRequest pictureMessageRequest(const AttachmentTarget& target, std::string_view fileId) {
    AttachmentRequest r;
    r.path = messagePath(target);
    r.body = "{\"image\":";
    appendQuoted(r.body, jsonEscape(fileId));
    r.body += ",\"msgType\":\"image\",\"text\":\"\"";
    appendTargetTail(r.body, target);
    return r;
}

AttachmentRequest fileMessageRequest(const AttachmentTarget& target, std::string_view fileId,
                                     std::string_view name, std::uint64_t size) {
    AttachmentRequest r;
    r.path = messagePath(target);
    r.body = "{\"file\":";
    appendQuoted(r.body, jsonEscape(fileId));
    r.body += ",\"msgType\":\"file\",\"name\":";
    appendQuoted(r.body, jsonEscape(name));
    r.body += ",\"size\":";
    r.body += std::to_string(size);
    r.body += ",\"mime\":\"application/octet-stream\",\"text\":\"\"";
    appendTargetTail(r.body, target);
    return r;
}

std::string trainingSubmitBody(std::string_view clipFileId, std::string_view name,
                               std::string_view mime, std::uint64_t size) {
    std::string body = "{\"framework\":\"sovits\",\"note\":\"\",\"clips\":[{\"file\":";
    appendQuoted(body, jsonEscape(clipFileId));
    body += ",\"name\":";
    appendQuoted(body, jsonEscape(name));
    body += ",\"mime\":";
    appendQuoted(body, jsonEscape(mime));
    body += ",\"size\":";
    body += std::to_string(size);
    body += ",\"duration\":0,\"text\":\"\"}]}";
    return body;
}

bool attachmentExchangeAnswered(const HttpResult& r) {
    return r.status == 200 && r.complete;
}

std::string exchangeFailureText(const HttpResult& r) {
    if (r.status == 0 || r.status == 200) return "网络错误";
    return "服务器返回状态 " + std::to_string(r.status);
}

UploadOutcome pictureUploadOutcome(const HttpResult& r) {
    return fileIdOrNotice(r, "图片上传失败");
}

UploadOutcome fileUploadOutcome(const HttpResult& r) {
    return fileIdOrNotice(r, "文件上传失败");
}

UploadOutcome clipUploadOutcome(const HttpResult& r) {
    UploadOutcome out;
    std::string error;
    if (attachmentExchangeAnswered(r)) {
        std::string clip = jsonObjectText(r.body, "clip");
        if (!clip.empty()) out.fileId = jsonString(clip, "file");
        error = jsonString(r.body, "error");
    }
    if (out.fileId.empty())
        out.notice = "音频上传失败：" + (error.empty() ? "服务端未返回片段" : error);
    return out;
}

std::string messageSendNotice(const HttpResult& r) {
    if (!attachmentExchangeAnswered(r)) return "发送失败：" + exchangeFailureText(r);
    std::string error = jsonString(r.body, "error");
    if (!error.empty()) return "发送失败：" + error;
    return {};
}

std::string trainingSubmitNotice(const HttpResult& r, std::string_view localFileName) {
    if (!attachmentExchangeAnswered(r)) return "训练任务提交失败：" + exchangeFailureText(r);
    std::string error = jsonString(r.body, "error");
    if (!error.empty()) return "训练任务提交失败：" + error;
    return "训练任务已提交：" + std::string(localFileName);
}

} // namespace zel
