#!/usr/bin/env python3
"""The rule for the rights of a per-computer installation, for
tools/test_installer.sh: ordinary users (Everyone, Users, Authenticated Users,
Interactive) may read, and run where NEED is "rx", and nothing more: no
writing, creating, deleting or changing rights.

  installer_rights.py entries NEED        the lines file_rights_win prints
                                          (standard input), as read back
  installer_rights.py sddl NEED [--folder] SDDL
                                          an access list as the installer
                                          sets it; it must also be protected
                                          from the folder above, give the
                                          system and the administrators full
                                          control and, for the folder, pass
                                          every entry on to what is in it
  installer_rights.py --self-test

Exit status 0 when the rule holds, 1 with the reasons otherwise.
"""
import re
import sys

READ_DATA, EXECUTE = 0x1, 0x20
# Writing or adding data, files or folders, extended attributes, deleting
# what is inside, attributes, deleting, changing the rights or the owner,
# and the generic write and all rights.
WRITE = (0x2 | 0x4 | 0x10 | 0x40 | 0x100 | 0x10000 | 0x40000 | 0x80000 |
         0x10000000 | 0x40000000)
FILE_ALL = 0x1F01FF
USERS = {"S-1-1-0": "Everyone", "S-1-5-32-545": "Users",
         "S-1-5-11": "Authenticated Users", "S-1-5-4": "Interactive"}
ADMINS = ("S-1-5-18", "S-1-5-32-544")
ALIASES = {"SY": "S-1-5-18", "BA": "S-1-5-32-544", "BU": "S-1-5-32-545",
           "WD": "S-1-1-0", "AU": "S-1-5-11", "IU": "S-1-5-4", "CO": "S-1-3-0"}
RIGHTS = {"FA": FILE_ALL, "FR": 0x120089, "FW": 0x120116, "FX": 0x1200A0,
          "GA": FILE_ALL, "GR": 0x120089, "GW": 0x120116, "GX": 0x1200A0}


def check_entries(entries, need):
    """entries: (kind, sid, mask, flags) tuples. Returns the reasons the rule fails."""
    reasons = []
    wanted = READ_DATA | (EXECUTE if need == "rx" else 0)
    granted = 0
    for kind, sid, mask, _ in entries:
        if sid not in USERS or kind != "allow":
            continue
        if mask & WRITE:
            reasons.append(f"{USERS[sid]} may change it (0x{mask:08x})")
        granted |= mask
    if granted & wanted != wanted:
        reasons.append(f"ordinary users may not {'read and run' if need == 'rx' else 'read'} it")
    return reasons


def parse_lines(text):
    entries = []
    for line in text.splitlines():
        parts = line.split()
        if len(parts) >= 3 and parts[0] in ("allow", "deny"):
            entries.append((parts[0], parts[1], int(parts[2], 16), set(parts[3:])))
    return entries


def parse_sddl(sddl):
    m = re.fullmatch(r"D:([PAIR]*)((?:\([^)]*\))*)", sddl)
    if not m:
        raise ValueError(f"not an access list: {sddl}")
    entries = []
    for ace in re.findall(r"\(([^)]*)\)", m.group(2)):
        kind, flags, rights, _, _, sid = ace.split(";")
        mask = 0
        if rights.lower().startswith("0x"):
            mask = int(rights, 16)
        else:
            for i in range(0, len(rights), 2):
                mask |= RIGHTS[rights[i:i + 2]]
        found = {f for f in ("OI", "CI", "IO", "ID") if f in flags}
        entries.append(({"A": "allow", "D": "deny"}[kind], ALIASES.get(sid, sid), mask, found))
    return "P" in m.group(1), entries


def check_sddl(sddl, need, folder):
    protected, entries = parse_sddl(sddl)
    reasons = check_entries(entries, need)
    if not protected:
        reasons.append("not protected from the rights of the folder above")
    for sid in ADMINS:
        if not any(k == "allow" and s == sid and m & FILE_ALL == FILE_ALL for k, s, m, _ in entries):
            reasons.append(f"{sid} lacks full control")
    if folder and any(not {"OI", "CI"} <= f or "IO" in f for _, _, _, f in entries):
        reasons.append("an entry does not pass to the files and folders inside")
    return reasons


def self_test():
    assert not check_sddl("D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)", "rx", True)
    # The grants of earlier installations: creating files, changing them.
    old = "D:(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;;0x2;;;BU)(A;OIIO;0x1301bf;;;BU)(A;OICI;FRFX;;;BU)"
    assert len(check_sddl(old, "rx", True)) == 4, check_sddl(old, "rx", True)
    assert check_sddl("D:P(A;;FA;;;SY)(A;;FA;;;BA)(A;;FR;;;BU)", "rx", False)  # cannot run
    assert not check_sddl("D:P(A;;FA;;;SY)(A;;FA;;;BA)(A;;FR;;;BU)", "r", False)
    assert check_sddl("D:P(A;;FA;;;SY)(A;;0x1200a9;;;BU)", "rx", False)  # no administrators
    wine = "owner S-1-5-21-0-0-0-1000\nallow S-1-5-18 0x001f01ff OI CI\nallow S-1-1-0 0x001200a9 OI CI\n"
    assert not check_entries(parse_lines(wine), "rx")
    assert check_entries(parse_lines(wine.replace("0x001200a9", "0x001301ff")), "rx")
    assert check_entries(parse_lines("allow S-1-5-11 0x00000002\nallow S-1-5-32-545 0x001200a9"), "rx")
    print("installer_rights: self-test passed")


def main(argv):
    if argv[1:] == ["--self-test"]:
        self_test()
        return 0
    if len(argv) >= 3 and argv[1] == "entries":
        reasons = check_entries(parse_lines(sys.stdin.read()), argv[2])
    elif len(argv) >= 4 and argv[1] == "sddl":
        reasons = check_sddl(argv[-1], argv[2], "--folder" in argv[3:-1])
    else:
        print(__doc__, file=sys.stderr)
        return 2
    for r in reasons:
        print(r)
    return 1 if reasons else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
