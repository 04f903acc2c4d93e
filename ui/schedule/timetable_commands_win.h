// The timetable's commands in the main window: the course dialog for a new
// or an edited course, mute, delete and clear with their confirmations, and
// timetable pictures or a screen capture sent for recognition. Every request
// ends in MsgTimetableDone.
#pragma once

#include <string>
#include <vector>

#include "ui/frame/frame_state_win.h"
#include "ui/schedule/course_rules.h"

namespace zel {

// `existing` false: a new course ("/tt/course/add"); true: an update of `initial`.
void editCourse(FrameState& f, const Course& initial, bool existing);
// unmute: true for "取消静音" on a muted course, false for "静音".
void toggleCourseMute(FrameState& f, const ListRow& row, bool unmute);
void deleteCourse(FrameState& f, const ListRow& row);
void uploadTimetablePictures(FrameState& f);
// Asks for the timetable pictures: true with the chosen paths, false when
// cancelled. The default shows the open-file dialog owned by `owner`; tests
// put their own chooser in its place (nullptr restores the dialog).
using TimetablePictureChooser = bool (*)(HWND owner, std::vector<std::wstring>& paths);
void setTimetablePictureChooser(TimetablePictureChooser chooser);
void captureTimetable(FrameState& f);
void clearTimetable(FrameState& f);

} // namespace zel
