// Rules of playing and deleting live replays: the row tag fields, the
// accepted formats, the cache folder and the cache file name (with the rule
// that keeps a server-given id from naming anything but one file), the
// download and delete requests, the host check and every text shown. Pure
// functions; the file system, the shell and the requests belong to the caller.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "net/http.h"
#include "ui/list_row.h"

namespace zel {

// File name and MIME type of a replay row's tag (file LF mime LF host): the
// text before the first line feed and the text after it up to the next one.
// A tag without a line feed gives both empty.
struct ReplayMedia {
    std::string file;
    std::string mime;
};
ReplayMedia replayMediaOfTag(std::string_view tag);

// Host of a replay row's tag: its third line, "" when there are fewer.
std::string replayHostOfTag(std::string_view tag);

// "mp4", "webm" or "mov" from the file name's extension (any letter case),
// else from the MIME type ("video/mp4", "video/webm", "video/quicktime",
// compared exactly); "" when neither names an accepted format.
std::string replayExtension(std::string_view file, std::string_view mime);

inline constexpr std::string_view kReplayCacheFolder = "zel-live";

// Whether a replay id may be used as a file name: it must not be empty, ".",
// "..", hold a path separator ("\" or "/"), a drive or stream colon, a
// character that file names cannot hold (* ? " < > | and control
// characters), or be a reserved device name (CON, PRN, AUX, NUL, COM1-9,
// LPT1-9, in any letter case, with or without an extension).
bool isSafeReplayId(std::string_view id);

// id + "." + extension, or "" when the id is not safe or the extension empty.
std::string replayCacheFileName(std::string_view id, std::string_view extension);

// The cache folder inside the temporary folder (which ends with a separator).
std::wstring replayCacheFolder(std::wstring_view tempFolder);
// folder + "\" + cache file name; "" when the id is not safe.
std::wstring replayCachePath(std::wstring_view tempFolder, std::string_view id,
                             std::string_view extension);

// A cached copy is trusted when it holds at least 1 byte and less than 4 GiB.
bool replayCachedCopyUsable(std::uint64_t size);

// "/live/file?file=" + the percent-encoded file name (the token follows).
std::string replayDownloadPath(std::string_view file);

inline constexpr std::string_view kReplayDeletePath = "/live/delete";
// {"id":…}
std::string replayDeleteBody(std::string_view id);

// Outcome of the download exchange: the body may be written only when the
// answer came with status 200, was read to its end, is not empty and does
// not open as a JSON object or a markup page (the server's error, not a
// recording: MP4, WebM and QuickTime files begin with binary boxes). It is
// written to a temporary file renamed into place once the whole body is on
// disk (writeFileReplacing); a failed write reports kReplayWriteErrorText
// and leaves no file at the cache path.
bool replayDownloadUsable(const HttpResult& r);

// Whether the signed-in user may delete a replay: administrators always,
// users only when the row's host is their own name.
bool replayDeleteAllowed(std::string_view tag, std::string_view sessionName, bool admin);

// "确认删除回放「" + line1 + "」？删除后不可恢复。"
std::string replayDeleteQuestion(const ListRow& row);

inline constexpr int kReplayDeleteCommand = 301;
inline constexpr std::string_view kReplayDeleteMenuText = "删除";
inline constexpr std::string_view kReplayCaption = "直播回放";
inline constexpr std::string_view kReplayUnsupportedText = "视频格式不支持";
inline constexpr std::string_view kReplayNotHostText = "仅主播本人或管理员可删除";
inline constexpr std::string_view kReplayNetworkErrorText = "下载失败：网络错误";
inline constexpr std::string_view kReplayWriteErrorText = "下载失败：无法写入本地文件";

} // namespace zel
