#!/usr/bin/env python3
"""Checks the include rules of the product's source folders.

    check_includes.py [ROOT]        check the tree (default: the repository)
    check_includes.py --self-test   show that planted faults are caught

Rules:
  * layers: a folder includes only its own files and those of the folders
    below it (LAYERS); the program's entry (app/) may include everything;
  * under ui/, every folder is named in UI_FOLDERS with the folders of ui/ it
    may include: ui/ itself includes none of them, each feature only those
    below it, and ui/main (the main window's shell) every one;
  * under ui/, no two folders include each other (ui/ itself counts as one);
  * a portable file (not ending in _win.cpp or _win.h) includes no Windows
    header and no _win header, so that it also builds natively.

Exit status 0 when the tree keeps the rules, 1 with one line per fault.
"""

import os
import re
import shutil
import sys
import tempfile

PRODUCT = ["core", "net", "ui", "svc", "gateway", "update", "app"]

# folder -> folders its files may include (besides itself)
LAYERS = {
    "core": set(),
    "net": {"core"},
    "gateway": {"core", "net"},
    "update": {"core", "net"},
    "svc": {"core", "net", "gateway"},
    "ui": {"core", "net", "update", "svc"},
    "app": {"core", "net", "gateway", "update", "ui", "svc"},
}

# ui/ folder -> the other folders of ui/ its files may include (ui/ itself,
# the shared window helpers, is open to all and includes none of them).
UI_FOLDERS = {
    "ui": set(),
    "ui/chat": set(),  # chat panel, attachments, chat messages
    "ui/login": set(),  # login window, account and device dialog
    "ui/services": set(),  # local services panel
    "ui/replays": set(),  # replay list rules and downloads
    "ui/frame": {"ui/chat"},  # the main window's state, sections, layout, message balloons
    "ui/admin": {"ui/frame"},  # administrator lists, records and commands, model panel
    "ui/update": {"ui/frame"},  # update check and commands
    "ui/schedule": {"ui/chat", "ui/frame"},  # timetable, course dialog, screen capture
    "ui/lists": {"ui/admin", "ui/chat", "ui/frame", "ui/schedule"},  # list panel, loading
    "ui/rooms": {"ui/frame", "ui/lists"},  # room rules and dialog, random match
    "ui/rdp": {"ui/frame", "ui/lists"},  # remote desktop panels, device desktop
    # the shell: window, navigation, tray, content views, dispatch
    "ui/main": {
        "ui/admin", "ui/chat", "ui/frame", "ui/lists", "ui/login", "ui/rdp", "ui/replays",
        "ui/rooms", "ui/schedule", "ui/services", "ui/update",
    },
}

WINDOWS_HEADERS = {
    "windows.h", "winhttp.h", "winsock2.h", "ws2tcpip.h", "shellapi.h", "commctrl.h",
    "commdlg.h", "windowsx.h", "gdiplus.h", "wincrypt.h", "bcrypt.h", "dpapi.h", "rpc.h",
    "tlhelp32.h", "objidl.h", "shlobj.h", "uxtheme.h", "mmsystem.h", "psapi.h", "winsvc.h",
    "imm.h",
}

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)


def source_files(root):
    for top in PRODUCT:
        base = os.path.join(root, top)
        for folder, _, files in os.walk(base):
            for name in files:
                if name.endswith((".cpp", ".h")):
                    path = os.path.join(folder, name)
                    yield os.path.relpath(path, root).replace(os.sep, "/")


def folder_of(rel):
    """The rule's folder: the top-level folder, or ui/<sub> under ui/."""
    parts = rel.split("/")
    if parts[0] == "ui" and len(parts) > 2:
        return "ui/" + parts[1]
    return parts[0]


def portable(rel):
    return not rel.endswith(("_win.cpp", "_win.h"))


def check(root):
    faults = []
    ui_edges = set()
    for rel in sorted(source_files(root)):
        with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as f:
            text = f.read()
        mine = folder_of(rel)
        top = mine.split("/")[0]
        if top == "ui" and mine not in UI_FOLDERS:
            faults.append("%s: %s/ is not a folder of UI_FOLDERS" % (rel, mine))
        for kind, target in INCLUDE.findall(text):
            if kind == "<":
                if portable(rel) and target.lower() in WINDOWS_HEADERS:
                    faults.append("%s: portable file includes <%s>" % (rel, target))
                continue
            head = target.split("/")[0]
            if head not in PRODUCT:
                continue  # a file of the tests or a generated header
            if portable(rel) and target.endswith("_win.h"):
                faults.append("%s: portable file includes %s" % (rel, target))
            other = folder_of(target)
            other_top = other.split("/")[0]
            if other_top != top and other_top not in LAYERS[top]:
                faults.append("%s: %s/ may not include %s" % (rel, top, target))
            if top == "ui" and other_top == "ui" and other != mine:
                ui_edges.add((mine, other))
                if other != "ui" and other not in UI_FOLDERS.get(mine, UI_FOLDERS["ui/main"]):
                    faults.append("%s: %s/ may not include %s" % (rel, mine, target))
    for a, b in sorted(ui_edges):
        if (b, a) in ui_edges and a < b:
            faults.append("%s/ and %s/ include each other" % (a, b))
    return faults


def self_test(root):
    """Copies the product folders, plants one fault at a time, expects each found."""
    plants = [
        ("core/zz_planted.cpp", '#include "ui/window_win.h"\n', "core/ may not include"),
        ("net/zz_planted.cpp", '#include "ui/messages.h"\n', "net/ may not include"),
        ("svc/zz_planted_win.cpp", '#include "ui/window_win.h"\n', "svc/ may not include"),
        ("ui/zz_planted.cpp", "#include <windows.h>\n", "portable file includes <windows.h>"),
        ("ui/chat/zz_planted_win.cpp", '#include "ui/main/shell_win.h"\n', "include each other"),
        ("ui/zz_planted_win.cpp", '#include "ui/frame/frame_state_win.h"\n', "ui/ may not include"),
        ("ui/frame/zz_planted_win.cpp", '#include "ui/lists/list_panel_win.h"\n',
         "ui/frame/ may not include"),
        ("ui/update/zz_planted_win.cpp", '#include "ui/rooms/rooms_and_match_win.h"\n',
         "ui/update/ may not include"),
        ("ui/zz_new/zz_planted.cpp", "\n", "ui/zz_new/ is not a folder of UI_FOLDERS"),
    ]
    ok = True
    with tempfile.TemporaryDirectory() as tmp:
        for top in PRODUCT:
            if os.path.isdir(os.path.join(root, top)):
                shutil.copytree(os.path.join(root, top), os.path.join(tmp, top))
        clean = check(tmp)
        if clean:
            print("self-test: the copied tree is not clean:\n  " + "\n  ".join(clean))
            return False
        for rel, text, expected in plants:
            path = os.path.join(tmp, rel)
            made = not os.path.isdir(os.path.dirname(path))
            if made:
                os.makedirs(os.path.dirname(path))
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
            found = check(tmp)
            os.remove(path)
            if made:
                os.rmdir(os.path.dirname(path))
            if not any(expected in line for line in found):
                print("self-test: a planted fault in %s was not found" % rel)
                ok = False
    if ok:
        print("self-test: %d planted faults found" % len(plants))
    return ok


def main(argv):
    root = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
    if argv and argv[0] == "--self-test":
        return 0 if self_test(root) else 1
    if argv:
        root = os.path.abspath(argv[0])
    faults = check(root)
    for line in faults:
        print(line)
    if not faults:
        print("include rules: %d files keep them" % sum(1 for _ in source_files(root)))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
