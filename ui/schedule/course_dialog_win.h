// The course dialog (class ZelCourseDlg): adds a course or edits one. Modal:
// the owner is disabled while it is open and the dialog runs its own loop.
#pragma once

#include <windows.h>

#include "ui/schedule/course_rules.h"

namespace zel {

// Control ids of the course dialog.
enum CourseDialogControl : int {
    kCourseDayList = 200,   // "未排", "周一" ... "周日"
    kCourseFirstEdit = 210, // edit i of the six texts has id kCourseFirstEdit + i
    kCourseSaveButton = 220,
    kCourseCancelButton = 221,
};

struct CourseDialogResult {
    bool confirmed = false;
    Course course; // the saved course (meaningful only when confirmed)
};

// Shows the dialog over `owner` filled with `initial` and returns when it is
// closed. A quit message ends it unconfirmed and is posted again for the
// caller's loop.
CourseDialogResult runCourseDialog(HWND owner, const Course& initial);

} // namespace zel
