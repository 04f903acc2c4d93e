/*
 * Turns timetable commands into server requests that run on a background worker and report back to
 * the frame by posted message. Commands that need the user first open a modal dialog or box on the
 * UI thread; the frame can end while it is open, so they copy the window handle beforehand and
 * check the frame afterwards. Course edits, mute and delete share one request path, while uploads,
 * captures and clearing run their own worker steps. A failed course edit carries a callback that
 * reopens the dialog.
 */
#include "ui/schedule/timetable_commands_win.h"

#include "core/json.h"
#include "core/settings_store.h"
#include "core/text.h"
#include "net/api.h"
#include "ui/background_win.h"
#include "ui/chat/attachment_rules.h"
#include "ui/command_answer.h"
#include "ui/post_win.h"
#include "ui/schedule/course_dialog_win.h"
#include "ui/schedule/screen_capture_win.h"

#include <commdlg.h>

#include <functional>

namespace zel {

namespace {

// The end of a timetable action: MsgTimetableDone, failed unless the server
// confirmed it; after a failure `again` (when given) brings the course
// dialog back as it was typed.
void postTimetableDone(HWND w, const CommandAnswer& answer, std::function<void()> again = {}) {
    // wParam is 0 for success and 1 for failure; the result with its text and callback travels as
    // the payload.
    post<MsgTimetableDone>(w, answer.done ? 0 : 1, actionResultOf(answer, std::move(again)));
}

void postTimetableFailure(HWND w, std::string_view text) {
    ActionResult result;
    result.error = text;
    post<MsgTimetableDone>(w, 1, std::move(result));
}

// Every timetable action: one POST, then MsgTimetableDone.
void runTimetableRequest(HWND frame, TimetableRequest request, std::function<void()> again = {}) {
    // The worker runs after this function has returned, so the request and the callback are moved
    // into a payload of their own.
    struct Capture {
        TimetableRequest request;
        std::function<void()> again;
    };
    runBackground(
        frame, Capture{std::move(request), std::move(again)}, [](HWND w, const Capture& c) {
            postTimetableDone(w, readCommandAnswer(userPostResult(c.request.path, c.request.body)),
                              c.again);
        });
}

// A confirmation owned by the frame; false also when the frame ended meanwhile.
bool confirm(FrameState& f, const CourseConfirm& c) {
    FrameState* live = &f;
    const UINT icon = c.warning ? MB_ICONWARNING : MB_ICONINFORMATION;
    const int answer = frameMessageBox(live, toWide(c.text), toWide(c.caption), MB_OKCANCEL | icon);
    // live is tested after the box closes, because the box pumps messages and the frame may be
    // destroyed in the meantime.
    return live && answer == IDOK;
}

// The open-file dialog, several pictures at once.
bool chooseWithDialog(HWND owner, std::vector<std::wstring>& paths) {
    std::wstring filter = fileDialogFilterText(timetablePictureFilters());
    // With several files chosen the dialog writes the folder and then each name, separated by
    // nulls, into this one buffer, so it is far larger than a single path needs.
    std::wstring buffer(32768, L'\0');
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner;
    ofn.lpstrFilter = filter.c_str();
    ofn.lpstrFile = buffer.data();
    ofn.nMaxFile = static_cast<DWORD>(buffer.size());
    ofn.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_ALLOWMULTISELECT;
    // Cancelling and a dialog error both end here, with paths left as it was.
    if (!GetOpenFileNameW(&ofn)) return false;
    paths = chosenPicturePaths(buffer);
    return true;
}

TimetablePictureChooser g_chooser = nullptr; // UI thread only

} // namespace

void setTimetablePictureChooser(TimetablePictureChooser chooser) {
    g_chooser = chooser;
}

void editCourse(FrameState& f, const Course& initial, bool existing) {
    const HWND frame = f.frame;
    // After the dialog returns, f may refer to a frame that is gone; the watch tells, and the code
    // below uses the copied handle.
    FrameWatch watch(f);
    CourseDialogResult r = runCourseDialog(frame, initial);
    if (!watch.frame() || !r.confirmed) return;
    // A failure brings the dialog back with the course as typed.
    auto again = [frame, course = r.course, existing] {
        // The callback can run long after this call, so it holds the handle and a copy of the
        // course and looks the frame up again. If the frame is gone it does nothing.
        if (FrameState* live = frameStateOf(frame)) editCourse(*live, course, existing);
    };
    runTimetableRequest(frame,
                        existing ? updateCourseRequest(r.course) : addCourseRequest(r.course),
                        std::move(again));
}

void toggleCourseMute(FrameState& f, const ListRow& row, bool unmute) {
    runTimetableRequest(f.frame, toggleMuteRequest(courseFromRow(row).courseId, unmute));
}

void deleteCourse(FrameState& f, const ListRow& row) {
    const HWND frame = f.frame;
    // The id is taken before the confirmation opens, so the request made afterwards depends on
    // neither row nor f.
    const std::string courseId = courseFromRow(row).courseId;
    if (confirm(f, deleteCourseConfirm(row)))
        runTimetableRequest(frame, deleteCourseRequest(courseId));
}

void uploadTimetablePictures(FrameState& f) {
    const HWND frame = f.frame;
    FrameWatch watch(f);
    std::vector<std::wstring> paths;
    const TimetablePictureChooser choose = g_chooser ? g_chooser : chooseWithDialog;
    if (!choose(frame, paths) || !watch.frame()) return;
    // Reading and encoding happen on the worker.
    runBackground(frame, std::move(paths), [](HWND w, const std::vector<std::wstring>& files) {
        std::vector<std::string> urls;
        for (const std::wstring& p : files) {
            std::string bytes;
            // A file that cannot be read or is empty is skipped, and the others are still sent
            // together in one request.
            if (!readWholeFile(toUtf8(p), bytes) || bytes.empty()) continue;
            urls.push_back(makeDataUrl(imageMimeType(toUtf8(p)), bytes));
        }
        if (urls.empty()) return;
        TimetableRequest r = timetableUploadRequest(urls);
        postTimetableDone(w, readCommandAnswer(userPostResult(r.path, r.body)));
    });
}

void captureTimetable(FrameState& f) {
    const HWND frame = f.frame;
    if (!confirm(f, captureScreenConfirm())) return;
    runBackground(frame, 0, [](HWND w, int) {
        // The wait happens on the worker, so the UI thread keeps handling messages until the
        // screen is captured.
        Sleep(static_cast<DWORD>(kScreenshotDelayMs));
        std::string url = captureScreenJpeg();
        if (url.empty()) {
            postTimetableFailure(w, kScreenshotFailedText);
            return;
        }
        TimetableRequest r = timetableUploadRequest({url});
        postTimetableDone(w, readCommandAnswer(userPostResult(r.path, r.body)));
    });
}

void clearTimetable(FrameState& f) {
    const HWND frame = f.frame;
    if (!confirm(f, clearTimetableConfirm())) return;
    // This action needs no input, so the 0 is merely a payload for runBackground.
    runBackground(frame, 0, [](HWND w, int) {
        // The body is just the token field.
        postTimetableDone(w, readCommandAnswer(userPostResult(clearTimetableRequest().path, "")));
    });
}

} // namespace zel
