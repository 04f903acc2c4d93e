#!/usr/bin/env bash
# The console against the substitute server with its demo data.
#
#   tools/demo.sh [--shots DIR] [--scale PERCENT]
#
# Installs what is missing, builds the Windows configuration, starts the
# substitute server on a free port of 127.0.0.1 and the console pointed at it
# through ZEL_BASE_URL, with a settings file of its own.
#   * With a display ($DISPLAY set) the console is yours to use (demo
#     students 2024001..2024006, sign in with the name or the password, e.g.
#     2024002 / lina1234; administrator admin / admin123). The server stops
#     when the console ends.
#   * Without a display both run under a virtual display: a demo student is
#     signed in by mouse and keyboard, then logged out and the administrator
#     signed in, and screenshots of the login window and of both kinds of main
#     window are saved to DIR (default: the build folder's demo/shots).
#     --scale 150 takes them at 150 % (Wine's LogPixels 144) on a display of
#     1920 × 1080, where the main window opens at 1500 × 1020.
set -euo pipefail
source "$(dirname "$0")/build_dirs.sh"
cd "$zel_root"
root="$zel_root"

shots=""
drive=0
scale=100
while (($#)); do
  case "$1" in
    --shots) shots="$2"; shift 2 ;;
    --scale) scale="$2"; shift 2 ;;
    --drive) drive=1; shift ;;   # internal: the part that runs under the virtual display
    *) echo "usage: tools/demo.sh [--shots DIR] [--scale PERCENT]" >&2; exit 2 ;;
  esac
done
case "$scale" in 100|125|150|175|200) ;; *) echo "demo: --scale is 100, 125, 150, 175 or 200" >&2; exit 2 ;; esac

build="$ZEL_WIN_DIR"
demo="$build/demo"
shots="${shots:-$demo/shots}"
case "$shots" in /*) ;; *) shots="$root/$shots" ;; esac

# Waits until xdotool finds a window whose name matches $1; prints its id.
wait_window() {
  local id=""
  for _ in $(seq 1 150); do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1 || true)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.2
  done
  echo "demo: no window named '$1' appeared" >&2
  return 1
}

# Clicks at (x, y) of a window's client area, given in 96-DPI units.
click_at() {
  local X Y WIDTH HEIGHT SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$1")"
  xdotool mousemove $((X + $2 * scale / 100)) $((Y + $3 * scale / 100)) click 1
  sleep 0.3
}

type_text() {
  xdotool type --delay 40 "$1"
  sleep 0.2
}

shoot() {
  sleep 1.5 # let the window finish painting
  import -window "$1" "$shots/$2"
  echo "demo: saved $shots/$2"
}

if ((drive)); then
  source tools/wine_env.sh "$build"
  zel_wine_init
  zel_wine_scale $((96 * scale / 100))
  mkdir -p "$shots"
  wine "$demo/zelwall.exe" >/dev/null 2>&1 &
  console=$!
  trap 'zel_wine_scale 96; zel_wine_stop' EXIT

  # A first start shows the form: a student signs in.
  login=$(wait_window '^泽澜墙 · 登录$')
  click_at "$login" 170 55 && type_text 2024002
  click_at "$login" 170 111 && type_text lina1234
  shoot "$login" login.png
  click_at "$login" 170 177
  main=$(wait_window '^泽澜墙$')
  sleep 2 # the group chat's history arrives
  shoot "$main" main-student.png
  # Someone writes in the group: the event stream brings it in.
  python3 - "$ZEL_BASE_URL" <<'PY'
import json, sys, urllib.request
base = sys.argv[1].rsplit("/im", 1)[0]
def call(path, body):
    req = urllib.request.Request(base + path, json.dumps(body).encode(), {"Content-Type": "application/json"})
    return json.loads(urllib.request.urlopen(req).read() or b"{}")
token = call("/__test/token", {"sid": "2024003"})["token"]
call("/im/send", {"text": "晚上图书馆三楼讨论数据结构作业，有人一起吗？", "msgType": "text", "kind": "group", "token": token})
PY
  sleep 1.5
  shoot "$main" chat-live.png
  # The contacts: classmates online.
  click_at "$main" 100 161
  sleep 1
  shoot "$main" contacts.png

  # Log out: the form comes back, and the administrator signs in.
  eval "$(xdotool getwindowgeometry --shell "$main")"
  click_at "$main" $((WIDTH * 100 / scale - 56)) 25
  login=$(wait_window '^泽澜墙 · 登录$')
  click_at "$login" 40 143
  click_at "$login" 170 55 && type_text admin
  click_at "$login" 170 111 && type_text admin123
  click_at "$login" 170 177
  main=$(wait_window '^泽澜墙$')
  shoot "$main" main-admin.png
  kill "$console" 2>/dev/null || true
  exit 0
fi

bash tools/setup.sh
command -v xdotool >/dev/null || {
  export DEBIAN_FRONTEND=noninteractive
  apt-get install -y -qq --no-install-recommends xdotool >/dev/null
}
bash tools/build.sh win:zelwall

# A folder of its own: the console keeps its settings beside its executable.
rm -rf "$demo"
mkdir -p "$demo"
cp "$build/zelwall.exe" "$demo/"
python3 tools/devserver/devserver.py --port-file "$demo/port" --quiet &
server=$!
trap 'kill "$server" 2>/dev/null || true' EXIT
for _ in $(seq 1 100); do [ -s "$demo/port" ] && break; sleep 0.1; done
[ -s "$demo/port" ] || { echo "demo: the substitute server did not start" >&2; exit 1; }
export ZEL_BASE_URL="http://127.0.0.1:$(cat "$demo/port")/im"
echo "demo: substitute server at $ZEL_BASE_URL"

if [ -n "${DISPLAY:-}" ]; then
  source tools/wine_env.sh "$build"
  zel_wine_init
  wine "$demo/zelwall.exe"
  zel_wine_stop
else
  screen=1280x800x24
  [ "$scale" = 100 ] || screen=1920x1080x24
  xvfb-run -a -s "-screen 0 $screen" bash tools/demo.sh --drive --shots "$shots" --scale "$scale"
  echo "demo: screenshots in $shots"
fi
