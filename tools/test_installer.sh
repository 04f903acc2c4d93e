#!/usr/bin/env bash
# The release under Wine: packages a program with tools/release.sh, signed
# with a throwaway code-signing certificate and update key made here and
# time-stamped by a stand-in time-stamp server, and checks
#   * osslsigncode verify accepts the signed and time-stamped program,
#     uninstaller and installer (and refuses a changed copy), and the update
#     signature holds;
#   * the rights the installer sets (tools/installer_rights.py): ordinary
#     users read and run, nothing more, protected from the folder above;
#   * a silent install with options into a folder anyone may change: the
#     files, master-deploy.json (with the kind of installation), the
#     Start-menu shortcut, the Apps & features entry, and the rights read back
#     from the folder and the program (Wine knows only the owner and Everyone
#     and keeps no protection flag: it shows whether Everyone may still write);
#     an install with a bad option changes nothing; a later install with one
#     option keeps the other values;
#   * the installed program starts from its folder with the server of the
#     installer's option (no ZEL_BASE_URL) and signs a student in there, which
#     writes the settings into the user's own folder, none beside the program;
#   * the uninstaller refuses while the program runs, removes the program,
#     shortcut and entry and keeps the settings;
#   * the upgrade of an installation of the old layout (a folder every user
#     could write, one settings file beside the program for every user, a
#     library and a program another user put there): the rights are taken
#     back, what was put there is gone, and the user's first start takes over
#     the old file's logins that user can open;
#   * /RemoveSettings removes the settings and logs of the folder and the
#     user's own;
#   * an install for the current user only (/CurrentUser) and its removal.
#
# Usage: tools/test_installer.sh [EXE]   (default: the Windows build's zelwall.exe)
# It uses its own Wine prefix in PREFIX-win/installer-test and a virtual display.
set -euo pipefail
source "$(dirname "$0")/build_dirs.sh"
cd "$zel_root"

work="$ZEL_WIN_DIR/installer-test"
version="$(sed -n 's/^project(ZelWall VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)"

failures=0
ok() { echo "ok: $*"; }
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
check() { # check DESCRIPTION COMMAND...
  local what="$1"
  shift
  if "$@"; then ok "$what"; else fail "$what"; fi
}
logged() { # logged FILE COMMAND...: the command's output goes to FILE
  local file="$1"
  shift
  "$@" >"$file" 2>&1
}

# ---------------------------------------------------------------------------
# The part under the virtual display (the script runs itself there).
if [ "${1:-}" = "--under-display" ]; then
  source tools/wine_env.sh "$work"
  trap 'zel_wine_stop' EXIT
  zel_wine_stop
  zel_wine_init
  dist="$work/dist"
  setup="$dist/zelwall-$version-setup.exe"
  url="$(cat "$work/url")"
  drive="$WINEPREFIX/drive_c"
  inst="$drive/ZelWallTest"
  user_local="$drive/users/${USER:-$(id -un)}/AppData/Local"
  user_inst="$user_local/Programs/ZelWall"
  own_settings="$user_local/ZelWall/master-settings.json"
  rights_tool="$(cat "$work/rights_tool")"
  menu="$drive/ProgramData/Microsoft/Windows/Start Menu/Programs/泽澜墙 ZelWall.lnk"
  key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\ZelWall'
  user_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\ZelWall'
  unset ZEL_BASE_URL

  # Leftovers of an interrupted earlier run.
  rm -rf "$inst" "$user_inst" "$user_local/ZelWall"
  wine reg delete "$key" /f >/dev/null 2>&1 || true
  wine reg delete "$user_key" /f >/dev/null 2>&1 || true

  # Waits (bounded) until a path is gone: the uninstaller works from a copy
  # of itself in the temporary folder, after the started one has ended.
  wait_gone() {
    for _ in $(seq 1 300); do
      [ -e "$1" ] || return 0
      sleep 0.2
    done
    return 1
  }
  reg_value() { # reg_value KEY NAME: the value of a REG_SZ/DWORD entry
    wine reg query "$1" /v "$2" 2>/dev/null | tr -d '\r' |
      sed -n "s/^ *$2 *REG_[A-Z_]* *//p"
  }
  reg_exists() { wine reg query "$1" >/dev/null 2>&1; }
  # The entry's display name, from an export (UTF-16) rather than the
  # console's code page.
  display_name() {
    rm -f "$work/entry.reg"
    wine reg export "$1" 'C:\entry.reg' >/dev/null 2>&1 && mv "$drive/entry.reg" "$work/entry.reg" &&
      iconv -f UTF-16 -t UTF-8 "$work/entry.reg" | tr -d '\r' | sed -n 's/^"DisplayName"="\(.*\)"$/\1/p'
  }
  wait_window() { # prints the id of the first visible window named $1
    local id
    for _ in $(seq 1 600); do
      id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1 || true)
      [ -n "$id" ] && { echo "$id"; return 0; }
      sleep 0.25
    done
    return 1
  }
  # users_limited WINDOWS-PATH NEED: ordinary users may only read (and run,
  # NEED "rx") the file or folder, as its rights read back.
  users_limited() {
    wine "$rights_tool" "$1" 2>/dev/null | tr -d '\r' | python3 tools/installer_rights.py entries "$2"
  }
  wait_file() { # wait_file PATH: bounded
    for _ in $(seq 1 300); do
      [ -s "$1" ] && return 0
      sleep 0.2
    done
    return 1
  }
  stop_console() { # stop_console PID: ends the program started in the background
    kill "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
    for _ in $(seq 1 100); do # the single-instance lock goes with the process
      pgrep -f 'ZelWallTest.zelwall\.exe' >/dev/null || break
      sleep 0.2
    done
  }
  click_at() {
    local X Y WIDTH HEIGHT SCREEN WINDOW
    eval "$(xdotool getwindowgeometry --shell "$1")"
    xdotool mousemove $((X + $2)) $((Y + $3)) click 1
    sleep 0.3
  }

  echo "-- silent install for the computer with options"
  # Into a folder that exists with rights anyone may change (as a folder an
  # administrator makes in C:\ inherits them).
  mkdir -p "$inst"
  chmod 0777 "$inst"
  check "before: Everyone may change the folder" eval '! users_limited "C:\ZelWallTest" rx >/dev/null'
  status=0
  wine "$setup" /S "/baseUrl=$url" /deviceKey=DK-1 /llamaApiKey=LK-2 \
    '/backendProbeKey=PK "3"' '/D=C:\ZelWallTest' 2>/dev/null || status=$?
  check "installer exits with 0 (got $status)" [ "$status" -eq 0 ]
  check "program installed unchanged" cmp -s "$dist/zelwall.exe" "$inst/zelwall.exe"
  check "uninstaller installed" [ -f "$inst/uninstall.exe" ]
  expected="{\"baseUrl\":\"$url\",\"deviceKey\":\"DK-1\",\"llamaApiKey\":\"LK-2\",\"backendProbeKey\":\"PK \\\"3\\\"\",\"installation\":\"computer\"}"
  check "master-deploy.json holds the options and the kind: $(cat "$inst/master-deploy.json" 2>/dev/null)" \
    [ "$(cat "$inst/master-deploy.json" 2>/dev/null)" = "$expected" ]
  check "Start-menu shortcut for every user" [ -f "$menu" ]
  check "entry: DisplayVersion $version" [ "$(reg_value "$key" DisplayVersion)" = "$version" ]
  check "entry: Publisher ZelWall" [ "$(reg_value "$key" Publisher)" = "ZelWall" ]
  check "entry: DisplayName 泽澜墙 ZelWall 主控台" [ "$(display_name "$key")" = "泽澜墙 ZelWall 主控台" ]
  check "entry: InstallLocation" [ "$(reg_value "$key" InstallLocation)" = 'C:\ZelWallTest' ]
  check "entry: QuietUninstallString" \
    [ "$(reg_value "$key" QuietUninstallString)" = '"C:\ZelWallTest\uninstall.exe" /S' ]
  check "entry: DisplayIcon" [ "$(reg_value "$key" DisplayIcon)" = 'C:\ZelWallTest\zelwall.exe,0' ]
  size="$(reg_value "$key" EstimatedSize)"
  check "entry: EstimatedSize ($((size)) KiB)" eval '[ -n "$size" ] && [ "$((size))" -gt 0 ]'
  # The rights as read back: Wine turns an access list into the Unix mode
  # (the owner and Everyone), so this shows that nobody but the owner may
  # write any more; the exact lists are checked before Wine.
  check "folder: ordinary users read and run, nothing more" users_limited 'C:\ZelWallTest' rx
  check "program: ordinary users read and run, nothing more" users_limited 'C:\ZelWallTest\zelwall.exe' rx
  check "uninstaller: ordinary users read and run, nothing more" users_limited 'C:\ZelWallTest\uninstall.exe' rx
  check "master-deploy.json: ordinary users read, nothing more" users_limited 'C:\ZelWallTest\master-deploy.json' r
  check "osslsigncode verify accepts the installed uninstaller, time-stamped" logged "$work/verify-uninstaller.log" \
    osslsigncode verify -CAfile "$work/keys/sign.crt" -TSA-CAfile "$work/keys/tsa/tsa.crt" -in "$inst/uninstall.exe"
  check "uninstaller's time stamp holds" grep -q "Timestamp Server Signature verification: ok" "$work/verify-uninstaller.log"

  echo "-- a bad option changes nothing"
  before="$(cat "$inst/master-deploy.json")"
  status=0
  wine "$setup" /S '/baseUrl=ftp://elsewhere/im' '/D=C:\ZelWallTest' 2>/dev/null || status=$?
  check "installer refuses a server that is no http(s) URL (exit $status)" [ "$status" -eq 3 ]
  check "master-deploy.json unchanged" [ "$(cat "$inst/master-deploy.json")" = "$before" ]

  echo "-- a later install with one option keeps the others"
  status=0
  wine "$setup" /S /llamaApiKey=LK-9 '/D=C:\ZelWallTest' 2>/dev/null || status=$?
  expected="{\"baseUrl\":\"$url\",\"deviceKey\":\"DK-1\",\"llamaApiKey\":\"LK-9\",\"backendProbeKey\":\"PK \\\"3\\\"\",\"installation\":\"computer\"}"
  check "reinstall exits with 0 and master-deploy.json is $(cat "$inst/master-deploy.json")" \
    eval '[ "$status" -eq 0 ] && [ "$(cat "$inst/master-deploy.json")" = "$expected" ]'

  echo "-- the installed program with the installer's server"
  wine 'C:\ZelWallTest\zelwall.exe' >/dev/null 2>&1 &
  console=$!
  if login=$(wait_window '^泽澜墙 · 登录$'); then
    ok "login window of the installed program"
    click_at "$login" 170 55 && xdotool type --delay 40 2024002
    click_at "$login" 170 111 && xdotool type --delay 40 lina1234
    click_at "$login" 170 177
    if wait_window '^泽澜墙$' >/dev/null; then
      ok "student signed in at the installer's server"
    else
      fail "no main window after signing in"
    fi
  else
    fail "no login window"
  fi
  check "settings written into the user's own folder with the server in effect" \
    grep -qF "\"baseUrl\":\"$url\"" "$own_settings"
  check "no settings file beside the program" [ ! -e "$inst/master-settings.json" ]
  settings_before="$(cat "$own_settings" 2>/dev/null || true)"

  status=0
  wine 'C:\ZelWallTest\uninstall.exe' /S '_?=C:\ZelWallTest' 2>/dev/null || status=$?
  check "uninstaller refuses while the program runs (exit $status)" [ "$status" -eq 4 ]
  check "program still installed" [ -f "$inst/zelwall.exe" ]
  stop_console "$console"

  echo "-- silent uninstall keeps the settings"
  status=0
  wine 'C:\ZelWallTest\uninstall.exe' /S 2>/dev/null || status=$?
  check "uninstaller started (exit $status)" [ "$status" -eq 0 ]
  check "uninstaller finished and removed itself" wait_gone "$inst/uninstall.exe"
  check "program removed" [ ! -e "$inst/zelwall.exe" ]
  check "master-deploy.json removed" [ ! -e "$inst/master-deploy.json" ]
  check "shortcut removed" [ ! -e "$menu" ]
  check "entry removed" eval '! reg_exists "$key"'
  check "settings file kept as it was" [ "$(cat "$own_settings" 2>/dev/null)" = "$settings_before" ]

  echo "-- upgrade of an installation of the old layout"
  # What the old installer left: a folder every user could change (Wine's
  # view of its grants: Everyone may write), the deployment file without the
  # kind of installation, one settings file beside the program for every
  # user (here this user's logins, and one another user saved, which this
  # user cannot open), and what another user put there.
  mkdir -p "$inst"
  cp "$dist/zelwall.exe" "$inst/zelwall.exe"
  printf '{"baseUrl":"%s"}' "$url" >"$inst/master-deploy.json"
  python3 - "$own_settings" "$inst/master-settings.json" <<'PY' || fail "old layout: no settings file of this user to start from"
import sys
text = open(sys.argv[1], encoding="utf-8").read()
other = ('{"sid":"2024099","meName":"other","token":"dpapi:c29tZW9uZSBlbHNlJ3M=",'
         '"adminToken":"","isAdmin":false,"savedAt":9},')
open(sys.argv[2], "w", encoding="utf-8").write(text.replace('"accounts":[', '"accounts":[' + other, 1))
PY
  rm -f "$own_settings"
  echo planted >"$inst/version.dll"
  echo planted >"$inst/frpc.exe"
  chmod -R a+rwX "$inst"
  check "old layout: Everyone may change the folder" eval '! users_limited "C:\ZelWallTest" rx >/dev/null'
  check "old layout: Everyone may change the program" eval '! users_limited "C:\ZelWallTest\zelwall.exe" rx >/dev/null'
  status=0
  wine "$setup" /S '/D=C:\ZelWallTest' 2>/dev/null || status=$?
  check "upgrade exits with 0 (got $status)" [ "$status" -eq 0 ]
  check "upgrade: folder rights taken back" users_limited 'C:\ZelWallTest' rx
  check "upgrade: program rights taken back" users_limited 'C:\ZelWallTest\zelwall.exe' rx
  check "upgrade: the library another user put there is gone" [ ! -e "$inst/version.dll" ]
  check "upgrade: the program another user put there is gone" [ ! -e "$inst/frpc.exe" ]
  check "upgrade: master-deploy.json keeps the server and names the kind" \
    [ "$(cat "$inst/master-deploy.json")" = "{\"baseUrl\":\"$url\",\"installation\":\"computer\"}" ]
  check "upgrade: the shared settings file is left for each user to take over" grep -q 2024002 "$inst/master-settings.json"
  shared_before="$(cat "$inst/master-settings.json")"
  wine 'C:\ZelWallTest\zelwall.exe' >/dev/null 2>&1 &
  console=$!
  check "first start: the user's own settings file is made" wait_file "$own_settings"
  check "first start: the user's login taken over" grep -q '"sid":"2024002"' "$own_settings"
  check "first start: its token still protected" eval '! grep -q "\"token\":\"[^d\"]" "$own_settings"'
  check "first start: another user's login left out" eval '! grep -q 2024099 "$own_settings"'
  check "first start: the shared file is left as it was" [ "$(cat "$inst/master-settings.json")" = "$shared_before" ]
  wait_window '^泽澜墙 · 登录$' >/dev/null || true
  stop_console "$console"

  echo "-- /RemoveSettings removes the settings too"
  echo "service log" >"$inst/frpc.log"
  echo "service log" >"$user_local/ZelWall/frpc.log"
  wine 'C:\ZelWallTest\uninstall.exe' /S /RemoveSettings 2>/dev/null || true
  check "folder removed with the shared settings and logs" wait_gone "$inst"
  check "the user's own settings and logs removed" wait_gone "$user_local/ZelWall"

  echo "-- install for the current user only"
  status=0
  wine "$setup" /S /CurrentUser /baseUrl=http://127.0.0.1:1/im 2>/dev/null || status=$?
  check "per-user install (exit $status) in the user's programs folder" \
    eval '[ "$status" -eq 0 ] && [ -f "$user_inst/zelwall.exe" ]'
  check "per-user entry" [ "$(reg_value "$user_key" DisplayVersion)" = "$version" ]
  check "per-user master-deploy.json keeps the settings beside the program" \
    [ "$(cat "$user_inst/master-deploy.json")" = '{"baseUrl":"http://127.0.0.1:1/im","installation":"user"}' ]
  wine "$user_inst/uninstall.exe" /S 2>/dev/null || true
  check "per-user uninstall" wait_gone "$user_inst/zelwall.exe"
  check "per-user entry removed" eval '! reg_exists "$user_key"'

  ((failures == 0)) || { echo "installer: $failures check(s) failed"; exit 1; }
  exit 0
fi

# ---------------------------------------------------------------------------
exe="${1:-$ZEL_WIN_DIR/zelwall.exe}"
[ -f "$exe" ] || { echo "no $exe: build the Windows program first (tools/build.sh win:zelwall)" >&2; exit 2; }
rights_tool="$ZEL_WIN_DIR/file_rights_win.exe"
[ -f "$rights_tool" ] || { echo "no $rights_tool: build it first (tools/build.sh win:file_rights_win)" >&2; exit 2; }
exe="$(cd "$(dirname "$exe")" && pwd)/$(basename "$exe")"
mkdir -p "$work"
echo "$rights_tool" >"$work/rights_tool"
rm -rf "$work/keys" "$work/dist"

echo "== installer: the rights it sets"
python3 tools/installer_rights.py --self-test
for what in "RIGHTS_FOLDER rx --folder" "RIGHTS_PROGRAM rx" "RIGHTS_READ r"; do
  set -- $what
  sddl="$(sed -n "s/^!define $1 \"\(.*\)\"\$/\1/p" tools/installer/zelwall.nsi)"
  check "$1 ($sddl): ordinary users $2 only, protected, administrators in full" \
    python3 tools/installer_rights.py sddl "$2" ${3:-} "$sddl"
done
mkdir -p "$work/keys"
chmod 700 "$work/keys"
keys="$work/keys"

echo "== installer: throwaway code-signing certificate and update key"
(umask 077 && openssl rand -hex 16 >"$keys/pass")
openssl req -x509 -newkey rsa:2048 -sha256 -days 2 -nodes -keyout "$keys/sign.key" -out "$keys/sign.crt" \
  -subj "/CN=ZelWall test code signing" -addext "keyUsage=critical,digitalSignature" \
  -addext "extendedKeyUsage=codeSigning" 2>/dev/null
openssl pkcs12 -export -inkey "$keys/sign.key" -in "$keys/sign.crt" -out "$keys/sign.p12" \
  -passout "file:$keys/pass"
bash tools/sign_release.sh keygen "$keys/update" >/dev/null

pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done' EXIT
rm -f "$work/tsa.port"
python3 tools/standins/timestamp_server.py --dir "$keys/tsa" --port-file "$work/tsa.port" &
pids+=($!)
for _ in $(seq 1 100); do [ -s "$work/tsa.port" ] && break; sleep 0.1; done
[ -s "$work/tsa.port" ] || { echo "installer: the time-stamp server did not start" >&2; exit 1; }

echo "== installer: release package"
ZEL_SIGN_PKCS12="$keys/sign.p12" ZEL_SIGN_PASSWORD_FILE="$keys/pass" \
  ZEL_SIGN_TIMESTAMP_URL="http://127.0.0.1:$(cat "$work/tsa.port")" \
  ZEL_UPDATE_SIGNING_KEY="$keys/update.key" bash tools/release.sh --exe "$exe" --out "$work/dist" |
  tee "$work/release.log"
check "the release script never prints the password" eval '! grep -qF "$(cat "$keys/pass")" "$work/release.log"'
dist="$work/dist"
setup="$dist/zelwall-$version-setup.exe"
verify() { # verify FILE LOG: signature and time stamp
  osslsigncode verify -CAfile "$keys/sign.crt" -TSA-CAfile "$keys/tsa/tsa.crt" -in "$1" >"$2" 2>&1 &&
    grep -q "Timestamp Server Signature verification: ok" "$2"
}
for f in "$dist/zelwall.exe" "$setup"; do
  check "osslsigncode verify accepts $(basename "$f"), time-stamped" \
    verify "$f" "$work/verify-$(basename "$f").log"
done
cp "$setup" "$work/changed.exe"
printf 'X' | dd of="$work/changed.exe" bs=1 seek=$(($(stat -c %s "$setup") / 2)) conv=notrunc 2>/dev/null
check "osslsigncode verify refuses a changed installer" \
  eval '! osslsigncode verify -CAfile "$keys/sign.crt" -in "$work/changed.exe" >/dev/null 2>&1'
rm -f "$work/changed.exe"
# The update signature: Base64 of r||s over the SHA-256 of the signed program.
python3 - "$dist/zelwall.exe.sig" "$work/update.sig.der" <<'PY'
import base64, sys
raw = base64.b64decode(open(sys.argv[1]).read().strip())
assert len(raw) == 64, len(raw)
def integer(b):
    b = b.lstrip(b"\0") or b"\0"
    if b[0] & 0x80:
        b = b"\0" + b
    return b"\x02" + bytes([len(b)]) + b
body = integer(raw[:32]) + integer(raw[32:])
open(sys.argv[2], "wb").write(b"\x30" + bytes([len(body)]) + body)
PY
openssl pkey -in "$keys/update.key" -pubout -out "$keys/update.pub.pem"
check "update signature of the signed program holds" \
  eval 'openssl dgst -sha256 -verify "$keys/update.pub.pem" -signature "$work/update.sig.der" "$dist/zelwall.exe" >/dev/null'

echo "== installer: substitute server"
rm -f "$work/port"
python3 tools/devserver/devserver.py --port-file "$work/port" --quiet &
pids+=($!)
for _ in $(seq 1 100); do [ -s "$work/port" ] && break; sleep 0.1; done
[ -s "$work/port" ] || { echo "installer: the substitute server did not start" >&2; exit 1; }
echo "http://127.0.0.1:$(cat "$work/port")/im" >"$work/url"

echo "== installer under Wine"
status=0
xvfb-run -a -s "-screen 0 1280x800x24" bash "$0" --under-display || status=$?
((failures == 0)) || { echo "installer: $failures check(s) failed before Wine"; exit 1; }
exit $status
