#include "ui/admin/admin_lists_win.h"

#include "net/api.h"
#include "ui/admin/admin_rows.h"
#include "ui/background_win.h"
#include "ui/list_row.h"
#include "ui/post_win.h"

#include <vector>

namespace zel {

void loadAdminSection(HWND frame, const std::string& sectionId) {
    // The rows are built on the worker: a list of thousands of records costs
    // the window nothing but taking them.
    runBackground(frame, sectionId, [](HWND w, const std::string& id) {
        std::vector<std::string> answers;
        for (const std::string& path : adminSectionPaths(id))
            answers.push_back(adminGet(path));
        post<MsgListLoaded>(w, 0, adminSectionResult(id, answers));
    });
}

} // namespace zel
