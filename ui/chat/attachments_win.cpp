#include "ui/chat/attachments_win.h"

#include "core/handle_win.h"
#include "core/settings.h"
#include "core/text.h"
#include "net/api.h"
#include "ui/chat/chat_panel_win.h"
#include "ui/chat/chat_transfer.h"
#include "ui/chat/picture_png_win.h"
#include "ui/chat/upload_stream.h"
#include "ui/post_win.h"

#include <commdlg.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace zel {

namespace {

// Null selects chooseWithDialog.
AttachmentFileChooser g_chooser = nullptr; // UI thread only

bool chooseWithDialog(HWND owner, AttachmentKind kind, std::wstring& path) {
    // Must stay alive until the dialog returns, because ofn only points into it.
    const std::wstring filter = fileDialogFilterText(attachmentDialogFilters(kind));
    // Zeroed because the dialog takes the buffer's content as the initial file name; an empty
    // string means none.
    wchar_t buffer[kAttachmentPathBufferLength] = {};
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner;
    ofn.lpstrFilter = filter.c_str();
    // Filter indexes start at 1, so this preselects the first entry.
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = buffer;
    ofn.nMaxFile = kAttachmentPathBufferLength;
    ofn.Flags =
        OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
    if (!GetOpenFileNameW(&ofn)) return false;
    path = buffer;
    return true;
}

// What the worker of one attachment receives: plain copies.
struct AttachmentJob {
    AttachmentKind kind = AttachmentKind::File;
    std::wstring path; // the file chosen, dropped or pasted
    // A picture taken from the clipboard instead of a file: a PNG file's
    // bytes, or a bitmap to encode as one first.
    std::shared_ptr<const std::string> picture;
    bool pictureIsBitmap = false;
    bool namedNotices = false; // one of several files: its notices name it
    AttachmentTarget target;   // the conversation when the file was chosen
    std::string token;         // the user token when the file was chosen
    // Ties each progress message to its upload, as several workers can run for one panel.
    int uploadId = 0;
};

std::string_view uploadPath(AttachmentKind kind) {
    switch (kind) {
    case AttachmentKind::Picture:
        return kPictureUploadPath;
    case AttachmentKind::File:
        return kFileUploadPath;
    case AttachmentKind::VoiceClip:
        return kClipUploadPath;
    }
    return kFileUploadPath;
}

// A picture is judged by its whole path and a clip by its file name alone. For a clip the result
// is used twice, in the data URL and in the training submission.
std::string mimeOf(AttachmentKind kind, const std::string& path, const std::string& name) {
    switch (kind) {
    case AttachmentKind::Picture:
        return imageMimeType(path);
    case AttachmentKind::File:
        return std::string(kFileMimeType);
    case AttachmentKind::VoiceClip:
        return audioMimeType(name);
    }
    return std::string(kFileMimeType);
}

// The upload body with the data URL's place marked and the token added.
std::string framedUploadBody(AttachmentKind kind, const std::string& name,
                             const std::string& token) {
    // The usual body builders run with the placeholder as data URL, so the streamed body has the
    // same fields and escaping as one built in memory, without holding the encoded file.
    std::string body;
    switch (kind) {
    case AttachmentKind::Picture:
        body = pictureUploadBody(kDataUrlPlaceholder);
        break;
    case AttachmentKind::File:
        body = fileUploadBody(kDataUrlPlaceholder, name);
        break;
    case AttachmentKind::VoiceClip:
        body = clipUploadBody(name, kDataUrlPlaceholder);
        break;
    }
    return addTokenField(body, "token", token);
}

// A POST with the job's token as the last body field, its status recorded.
HttpResult postWithToken(std::string_view path, std::string_view body, const std::string& token) {
    HttpResult r = httpRequest("POST", path, addTokenField(body, "token", token));
    recordAuthStatus(r.status);
    return r;
}

std::wstring lastComponent(const std::wstring& path) {
    const std::size_t cut = path.find_last_of(L"\\/");
    return cut == std::wstring::npos ? path : path.substr(cut + 1);
}

ByteSource fileSource(HANDLE file) {
    return [file](char* buffer, std::size_t capacity, std::size_t& got) {
        DWORD read = 0;
        const DWORD want = static_cast<DWORD>(capacity);
        if (!ReadFile(file, buffer, want, &read, nullptr)) return false;
        got = read;
        return true;
    };
}

ByteSource memorySource(std::string_view bytes) {
    return
        [bytes, at = std::size_t{0}](char* buffer, std::size_t capacity, std::size_t& got) mutable {
            got = std::min(capacity, bytes.size() - at);
            std::memcpy(buffer, bytes.data() + at, got);
            at += got;
            return true;
        };
}

// Reads the content and sends its upload, reporting progress to the panel.
HttpResult upload(HWND panel, const AttachmentJob& job, ByteSource source, std::uint64_t size,
                  const std::string& name, const std::string& mime) {
    DataUrlBodyFrame frame;
    if (!frameAroundDataUrl(framedUploadBody(job.kind, name, job.token), mime, frame)) return {};
    DataUrlBodyStream stream(std::move(frame), size, std::move(source));
    const std::uint64_t length = stream.length();
    int shown = -1;
    return streamedPost(
        uploadPath(job.kind), length, [&stream](std::string& piece) { return stream.next(piece); },
        [&](std::uint64_t sent) {
            const int percent = transferPercent(sent, length);
            if (percent == shown) return;
            shown = percent;
            postPlain<MsgChatUploadProgress>(panel, static_cast<WPARAM>(job.uploadId), percent);
        });
}

// Sends what was uploaded: the message, or the training submission.
std::string sendUploaded(const AttachmentJob& job, const HttpResult& uploaded,
                         const std::string& name, const std::string& mime, std::uint64_t bytes) {
    switch (job.kind) {
    case AttachmentKind::Picture: {
        UploadOutcome stored = pictureUploadOutcome(uploaded);
        if (stored.fileId.empty()) return stored.notice;
        AttachmentRequest message = pictureMessageRequest(job.target, stored.fileId);
        return messageSendNotice(postWithToken(message.path, message.body, job.token));
    }
    case AttachmentKind::File: {
        UploadOutcome stored = fileUploadOutcome(uploaded);
        if (stored.fileId.empty()) return stored.notice;
        AttachmentRequest message = fileMessageRequest(job.target, stored.fileId, name, bytes);
        return messageSendNotice(postWithToken(message.path, message.body, job.token));
    }
    case AttachmentKind::VoiceClip: {
        UploadOutcome stored = clipUploadOutcome(uploaded);
        if (stored.fileId.empty()) return stored.notice;
        const std::string body = trainingSubmitBody(stored.fileId, name, mime, bytes);
        return trainingSubmitNotice(postWithToken(kTrainingSubmitPath, body, job.token), name);
    }
    }
    return {};
}

// A picture from the clipboard, sent as the picture button sends a PNG file.
std::string sendPastedPicture(HWND panel, const AttachmentJob& job) {
    std::string encoded;
    const std::string* png = job.picture.get();
    if (job.pictureIsBitmap) {
        if (!dibToPng(*job.picture, encoded)) return toUtf8(kPastedPictureUnreadable);
        png = &encoded;
    }
    const std::string name = toUtf8(kPastedPictureName);
    const std::string mime = imageMimeType(name);
    const std::string notice = attachmentReadNotice(job.kind, true, png->size());
    if (!notice.empty()) return notice;
    const HttpResult uploaded = upload(panel, job, memorySource(*png), png->size(), name, mime);
    return sendUploaded(job, uploaded, name, mime, png->size());
}

// The notice that ends the operation, "" for a silent success.
std::string sendAttachment(HWND panel, const AttachmentJob& job) {
    if (job.picture) return sendPastedPicture(panel, job);
    UniqueHandle file = adoptHandle(
        CreateFileW(job.path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    LARGE_INTEGER size{};
    const bool opened = file && GetFileSizeEx(file.get(), &size);
    const std::uint64_t bytes = opened ? static_cast<std::uint64_t>(size.QuadPart) : 0;
    std::string notice = attachmentReadNotice(job.kind, opened, bytes);
    if (!notice.empty()) return notice;

    const std::string path = toUtf8(job.path);
    const std::string name = fileNameOfPath(path);
    const std::string mime = mimeOf(job.kind, path, name);
    const HttpResult uploaded = upload(panel, job, fileSource(file.get()), bytes, name, mime);
    file.reset();
    return sendUploaded(job, uploaded, name, mime, bytes);
}

void runJob(HWND panel, const AttachmentJob& job) {
    std::string notice;
    try {
        notice = sendAttachment(panel, job);
    } catch (...) {
        // A body too large for the memory left, say: the operation fails, the program goes on.
        notice = attachmentFailureNotice(job.kind);
    }
    if (!notice.empty())
        postNotice(panel, job.namedNotices
                              ? batchItemNotice(fileNameOfPath(toUtf8(job.path)), notice)
                              : notice);
    postPlain<MsgChatUploadProgress>(panel, static_cast<WPARAM>(job.uploadId), -1);
}

// One worker sends its jobs one after the other, so several files arrive in
// the order they were given.
// The worker carries its token in the job rather than as the thread's request
// identity: a thread-local identity with a destructor is freed before that
// destructor runs when a MinGW-built thread ends, and these long workers with
// their large buffers are the ones that trip over it.
bool startWorker(HWND panel, std::vector<AttachmentJob> jobs) {
    try {
        std::thread([panel, jobs = std::move(jobs)] {
            for (const AttachmentJob& job : jobs)
                runJob(panel, job);
        }).detach();
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

AttachmentTarget targetOf(const ChatTarget& open) {
    return {open.kind, open.peer, open.roomId};
}

// Starts the jobs, each shown in the panel's upload line until it ends.
void startJobs(HWND panel, std::vector<AttachmentJob> jobs) {
    if (jobs.empty()) return;
    std::vector<int> ids;
    for (AttachmentJob& job : jobs) {
        job.token = sessionSnapshot().token;
        job.uploadId = beginUpload(panel, job.picture ? std::wstring(kPastedPictureName)
                                                      : lastComponent(job.path));
        ids.push_back(job.uploadId);
    }
    if (!startWorker(panel, std::move(jobs))) {
        for (int id : ids)
            postPlain<MsgChatUploadProgress>(panel, static_cast<WPARAM>(id), -1);
        showNotice(panel, L"无法开始上传，请稍后重试");
    }
}

void startAttachment(HWND panel, AttachmentKind kind) {
    std::wstring path;
    const AttachmentFileChooser choose = g_chooser ? g_chooser : chooseWithDialog;
    if (!choose(panel, kind, path) || path.empty()) return;

    AttachmentJob job;
    job.kind = kind;
    job.path = path;
    // The conversation as it is now: switching during the upload changes nothing.
    if (kind != AttachmentKind::VoiceClip) job.target = targetOf(chatPanelTarget(panel));
    std::vector<AttachmentJob> jobs;
    jobs.push_back(std::move(job));
    startJobs(panel, std::move(jobs));
}

} // namespace

void sendPicture(HWND panel) {
    startAttachment(panel, AttachmentKind::Picture);
}

void sendFile(HWND panel) {
    startAttachment(panel, AttachmentKind::File);
}

void submitVoiceClip(HWND panel) {
    startAttachment(panel, AttachmentKind::VoiceClip);
}

void sendClipboardPicture(HWND panel, const ChatTarget& target, std::string picture, bool bitmap) {
    AttachmentJob job;
    job.kind = AttachmentKind::Picture;
    job.picture = std::make_shared<const std::string>(std::move(picture));
    job.pictureIsBitmap = bitmap;
    job.target = targetOf(target);
    std::vector<AttachmentJob> jobs;
    jobs.push_back(std::move(job));
    startJobs(panel, std::move(jobs));
}

void sendFileBatch(HWND panel, const ChatTarget& target, const std::vector<FileBatchItem>& items) {
    std::vector<AttachmentJob> jobs;
    for (const FileBatchItem& item : items) {
        AttachmentJob job;
        job.kind = item.kind;
        job.path = item.path;
        job.namedNotices = true;
        job.target = targetOf(target);
        jobs.push_back(std::move(job));
    }
    startJobs(panel, std::move(jobs));
}

// Takes effect with the next attachment; workers already running have their path and do not look
// at it.
void setAttachmentFileChooser(AttachmentFileChooser chooser) {
    g_chooser = chooser;
}

} // namespace zel
