/*
 * Carries out the timetable commands, from the user's answer to the server's reply. A command that
 * needs a dialog or a confirmation shows it first, then hands a payload and a lambda to
 * runBackground, where file reading, screen capture and network calls take place. The lambdas work
 * with a window handle, not the FrameState, and report through postTimetableDone. Modal dialogs
 * keep dispatching messages, so the frame can end while one is open; after one closes, only the
 * saved handle is used.
 */
#include "ui/schedule/timetable_commands_win.h"

#include "core/json.h"
#include "core/settings_store.h"
#include "core/text.h"
#include "net/api.h"
#include "ui/background_win.h"
#include "ui/chat/attachment_rules.h"
#include "ui/post_win.h"
#include "ui/schedule/course_dialog_win.h"
#include "ui/schedule/screen_capture_win.h"

#include <commdlg.h>

namespace zel {

namespace {

void postTimetableDone(HWND w, std::string error) {
    ActionResult result;
    result.error = std::move(error);
    // Taken before result is moved into the message; an empty error text means success and gives
    // 0.
    const WPARAM failed = result.error.empty() ? 0 : 1;
    post<MsgTimetableDone>(w, failed, std::move(result));
}

// Every timetable action: one POST, then MsgTimetableDone with "error".
void runTimetableRequest(HWND frame, TimetableRequest request) {
    // The lambda captures nothing: the request is moved into the task and comes back as r, so the
    // task does not depend on this call's locals.
    runBackground(frame, std::move(request), [](HWND w, const TimetableRequest& r) {
        postTimetableDone(w, jsonString(apiPost(r.path, r.body), "error"));
    });
}

// A confirmation owned by the frame; false also when the frame ended meanwhile.
bool confirm(FrameState& f, const CourseConfirm& c) {
    FrameState* live = &f;
    const UINT icon = c.warning ? MB_ICONWARNING : MB_ICONINFORMATION;
    // The local pointer goes to the box and is tested afterwards; if it is null by then, even an
    // OK counts as a refusal.
    const int answer = frameMessageBox(live, toWide(c.text), toWide(c.caption), MB_OKCANCEL | icon);
    return live && answer == IDOK;
}

} // namespace

void editCourse(FrameState& f, const Course& initial, bool existing) {
    const HWND frame = f.frame;
    // Has to exist before the dialog opens, so that it can notice the frame ending while the
    // dialog runs.
    FrameWatch watch(f);
    CourseDialogResult r = runCourseDialog(frame, initial);
    if (!watch.frame() || !r.confirmed) return;
    runTimetableRequest(frame,
                        existing ? updateCourseRequest(r.course) : addCourseRequest(r.course));
}

void toggleCourseMute(FrameState& f, const ListRow& row, bool unmute) {
    runTimetableRequest(f.frame, toggleMuteRequest(courseFromRow(row).courseId, unmute));
}

void deleteCourse(FrameState& f, const ListRow& row) {
    const HWND frame = f.frame;
    // Read before the box opens, since messages handled while it is open may change the list the
    // row belongs to.
    const std::string courseId = courseFromRow(row).courseId;
    if (confirm(f, deleteCourseConfirm(row)))
        runTimetableRequest(frame, deleteCourseRequest(courseId));
}

void uploadTimetablePictures(FrameState& f) {
    const HWND frame = f.frame;
    std::wstring filter = fileDialogFilterText(timetablePictureFilters());
    // The dialog takes the initial file name from this buffer, so the zero fill means none. For
    // several files it returns the folder and then the names, separated by NULs, which is why the
    // whole buffer goes to chosenPicturePaths. Its size is given in characters, not bytes.
    std::wstring buffer(32768, L'\0');
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = frame;
    ofn.lpstrFilter = filter.c_str();
    ofn.lpstrFile = buffer.data();
    ofn.nMaxFile = static_cast<DWORD>(buffer.size());
    ofn.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_ALLOWMULTISELECT;
    FrameWatch watch(f);
    if (!GetOpenFileNameW(&ofn) || !watch.frame()) return;
    std::vector<std::wstring> paths = chosenPicturePaths(buffer);
    // Reading and encoding happen on the worker.
    runBackground(frame, std::move(paths), [](HWND w, const std::vector<std::wstring>& files) {
        std::vector<std::string> urls;
        for (const std::wstring& p : files) {
            std::string bytes;
            // A file that cannot be read or is empty is left out; the others still go together in
            // one request.
            if (!readWholeFile(toUtf8(p), bytes) || bytes.empty()) continue;
            urls.push_back(makeDataUrl(imageMimeType(toUtf8(p)), bytes));
        }
        if (urls.empty()) return;
        TimetableRequest r = timetableUploadRequest(urls);
        postTimetableDone(w, jsonString(apiPost(r.path, r.body), "error"));
    });
}

void captureTimetable(FrameState& f) {
    const HWND frame = f.frame;
    if (!confirm(f, captureScreenConfirm())) return;
    runBackground(frame, 0, [](HWND w, int) {
        // Waiting on the worker leaves the window free to repaint where the confirmation was
        // before the screen is copied.
        Sleep(static_cast<DWORD>(kScreenshotDelayMs));
        std::string url = captureScreenJpeg();
        if (url.empty()) {
            postTimetableDone(w, std::string(kScreenshotFailedText));
            return;
        }
        TimetableRequest r = timetableUploadRequest({url});
        postTimetableDone(w, jsonString(userPostResult(r.path, r.body).body, "error"));
    });
}

void clearTimetable(FrameState& f) {
    const HWND frame = f.frame;
    if (!confirm(f, clearTimetableConfirm())) return;
    runBackground(frame, 0, [](HWND w, int) {
        // The body is just the token field.
        postTimetableDone(
            w, jsonString(userPostResult(clearTimetableRequest().path, "").body, "error"));
    });
}

} // namespace zel
