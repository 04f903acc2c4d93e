#include "ui/replays/replay_rules.h"

#include "core/json.h"
#include "core/json_writer.h"
#include "core/text.h"

namespace zel {

namespace {

std::string asciiLower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Device names the system resolves whatever folder or extension follows.
bool isReservedDeviceName(std::string_view id) {
    // Cutting at the first dot, not the last, catches names with several extensions: "con.tar.mp4"
    // leaves "con". Trailing spaces go next, so "NUL .mp4" is reduced to "NUL" as well.
    std::string_view base = id.substr(0, id.find('.'));
    while (!base.empty() && base.back() == ' ')
        base.remove_suffix(1);
    const std::string lower = asciiLower(base);
    for (std::string_view name : {"con", "prn", "aux", "nul", "conin$", "conout$"})
        if (lower == name) return true;
    if (lower.size() >= 4 && (lower.compare(0, 3, "com") == 0 || lower.compare(0, 3, "lpt") == 0)) {
        // "com1" leaves "1" and is reserved, while "com0" leaves "0" and "com10" leaves "10", and
        // both of these pass.
        std::string_view digit = std::string_view(lower).substr(3);
        if (digit.size() == 1 && digit[0] >= '1' && digit[0] <= '9') return true;
        // Superscript one, two and three count as digits there as well.
        if (digit == "\xC2\xB9" || digit == "\xC2\xB2" || digit == "\xC2\xB3") return true;
    }
    return false;
}

} // namespace

ReplayMedia replayMediaOfTag(std::string_view tag) {
    ReplayMedia m;
    std::size_t first = tag.find('\n');
    if (first == std::string_view::npos) return m;
    m.file = tag.substr(0, first);
    std::string_view rest = tag.substr(first + 1);
    m.mime = rest.substr(0, rest.find('\n'));
    return m;
}

std::string replayHostOfTag(std::string_view tag) {
    std::size_t first = tag.find('\n');
    if (first == std::string_view::npos) return {};
    std::size_t second = tag.find('\n', first + 1);
    if (second == std::string_view::npos) return {};
    std::string_view rest = tag.substr(second + 1);
    return std::string(rest.substr(0, rest.find('\n')));
}

std::string replayExtension(std::string_view file, std::string_view mime) {
    std::size_t dot = file.rfind('.');
    // An extension outside the three accepted ones does not end the search: "clip.avi" with
    // "video/mp4" still gives "mp4". "clip.MP4" is settled here, whatever its MIME type says.
    if (dot != std::string_view::npos) {
        std::string ext = asciiLower(file.substr(dot + 1));
        if (ext == "mp4" || ext == "webm" || ext == "mov") return ext;
    }
    if (mime == "video/mp4") return "mp4";
    if (mime == "video/webm") return "webm";
    if (mime == "video/quicktime") return "mov";
    return {};
}

bool isSafeReplayId(std::string_view id) {
    if (id.empty() || id == "." || id == "..") return false;
    // Read as unsigned so that the UTF-8 bytes from 0x80 up do not turn negative and get caught by
    // the control character test.
    for (unsigned char c : id) {
        if (c < 0x20) return false;
        switch (c) {
        case '\\':
        case '/':
        case ':':
        case '*':
        case '?':
        case '"':
        case '<':
        case '>':
        case '|':
            return false;
        default:
            break;
        }
    }
    return !isReservedDeviceName(id);
}

std::string replayCacheFileName(std::string_view id, std::string_view extension) {
    if (!isSafeReplayId(id) || extension.empty()) return {};
    std::string name(id);
    name += '.';
    name += extension;
    return name;
}

std::wstring replayCacheFolder(std::wstring_view tempFolder) {
    std::wstring folder(tempFolder);
    if (!folder.empty() && folder.back() != L'\\' && folder.back() != L'/') folder += L'\\';
    folder += toWide(kReplayCacheFolder);
    return folder;
}

std::wstring replayCachePath(std::wstring_view tempFolder, std::string_view id,
                             std::string_view extension) {
    std::string name = replayCacheFileName(id, extension);
    if (name.empty()) return {};
    return replayCacheFolder(tempFolder) + L'\\' + toWide(name);
}

bool replayCachedCopyUsable(std::uint64_t size) {
    return size >= 1 && size < (std::uint64_t{1} << 32);
}

std::string replayDownloadPath(std::string_view file) {
    return "/live/file?file=" + urlEncode(file);
}

std::string replayDeleteBody(std::string_view id) {
    return JsonObject().str("id", id).text();
}

bool replayDownloadUsable(const HttpResult& r) {
    if (r.status != 200 || !r.complete || r.body.empty()) return false;
    // An answer that opens as a JSON object or a markup page (an error
    // object, a gateway's page) is the server speaking, not a recording: no
    // accepted format begins so.
    const std::size_t first = r.body.find_first_not_of(" \t\r\n");
    return first != std::string::npos && r.body[first] != '{' && r.body[first] != '<';
}

bool replayDeleteAllowed(std::string_view tag, std::string_view sessionName, bool admin) {
    // The host is compared byte for byte, so a different letter case counts as another user.
    return admin || replayHostOfTag(tag) == sessionName;
}

std::string replayDeleteQuestion(const ListRow& row) {
    return "确认删除回放「" + toUtf8(row.line1) + "」？删除后不可恢复。";
}

} // namespace zel
