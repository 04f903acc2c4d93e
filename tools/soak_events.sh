#!/usr/bin/env bash
# Soak run of the event stream, outside the test command: the console
# (zelwall.exe under Wine) signed in as a student to the substitute server
# receives 100,000 events of every kind the console reads, with malformed
# ones among them and events of 5 MB, while its stream is dropped 200 times.
# Its working set, handle count and thread count are printed at the start,
# at every 50 drops and at the end, with the ratio end / start.
#
#   tools/soak_events.sh [--events N] [--drops D] [--max-seconds S]
#
# Defaults: 100000 events, 200 drops, at most 1800 s (the run stops early
# and says so when that time is up). Needs tools/build.sh win first;
# honours ZEL_BUILD_PREFIX. The console shows the external-messages list
# during the run, so chat messages are not kept: what is measured is what
# handling events costs, not the conversation it would show.
set -euo pipefail
source "$(dirname "$0")/build_dirs.sh"
root="$zel_root"
build="$ZEL_WIN_DIR"
events=100000
drops=200
max_seconds=1800
while (($#)); do
  case "$1" in
    --events) events="$2"; shift 2 ;;
    --drops) drops="$2"; shift 2 ;;
    --max-seconds) max_seconds="$2"; shift 2 ;;
    *) echo "usage: tools/soak_events.sh [--events N] [--drops D] [--max-seconds S]" >&2; exit 2 ;;
  esac
done
for f in zelwall.exe procstat_win.exe; do
  [ -f "$build/$f" ] || { echo "missing $build/$f: run tools/build.sh win first" >&2; exit 2; }
done

# The driver: events, drops and measurements, talking to the server's test
# controls; written beside the build for the run.
cat > "$build/soak_driver.py" <<'PY'
import argparse, http.client, json, random, subprocess, sys, time

ap = argparse.ArgumentParser()
ap.add_argument("--port", type=int, required=True)
ap.add_argument("--token-for")
ap.add_argument("--sid")
ap.add_argument("--winpid")
ap.add_argument("--procstat")
ap.add_argument("--events", type=int, default=100000)
ap.add_argument("--drops", type=int, default=200)
ap.add_argument("--max-seconds", type=int, default=1800)
args = ap.parse_args()
conn = http.client.HTTPConnection("127.0.0.1", args.port, timeout=60)

def control(method, path, body=None):
    global conn
    data = None if body is None else json.dumps(body).encode("utf-8")
    for attempt in (1, 2):
        try:
            conn.request(method, "/__test/" + path, body=data,
                         headers={"Content-Type": "application/json"})
            return json.loads(conn.getresponse().read())
        except (http.client.HTTPException, OSError):
            conn.close()
            conn = http.client.HTTPConnection("127.0.0.1", args.port, timeout=60)
    raise SystemExit("the server does not answer its controls")

if args.token_for:
    print(control("POST", "token", {"sid": args.token_for})["token"])
    sys.exit(0)

def streams():
    return control("GET", "streams")["open"].get(args.sid, 0)

def wait_stream(seconds=30):
    until = time.time() + seconds
    while time.time() < until:
        if streams() > 0:
            return True
        time.sleep(0.1)
    return False

def stat():
    out = subprocess.run(["wine", args.procstat, "stat", args.winpid], capture_output=True,
                         text=True).stdout.split()
    return [int(v) for v in out] if len(out) == 3 else None

def alive():
    return subprocess.run(["wine", args.procstat, "alive", args.winpid]).returncode == 0

rng = random.Random(18)
def block(name, data):
    lines = "".join("data: %s\n" % line for line in data.split("\n"))
    return "event: %s\n%s\n" % (name, lines)

def j(value):
    return json.dumps(value, ensure_ascii=False)

# Every kind the console reads, with the weights of the mix. Events that
# make the console reload a list are rarer (each costs a request).
KINDS = [
    (150, lambda i: block("message", j({"kind": "group", "from": {"name": "李娜"},
                                          "text": "群消息 %d" % i, "ts": i}))),
    (5, lambda i: block("message", j({"kind": "private", "from": {"name": "李娜"},
                                        "to": "张伟", "text": "私聊 %d" % i}))),
    (2, lambda i: block("online", "{}")),
    (2, lambda i: block("room-created", j({"roomId": "r%d" % i}))),
    (2, lambda i: block("room-members", j({"roomId": "r%d" % i}))),
    (2, lambda i: block("room", j({"roomId": "r%d" % i, "text": "房间消息"}))),
    (2, lambda i: block("ext-message", j({"channel": "wechat", "text": "外部 %d" % i}))),
    (50, lambda i: block("read", j({"peer": "李娜"}))),
    (50, lambda i: block("block-update", j({"peer": "王芳"}))),
    (50, lambda i: block("waiting", "{}")),
    (30, lambda i: block("matched", j({"peer": {"major": "软件工程"}}))),  # no name: nothing
    (20, lambda i: block("class-remind", j({"minutes": str(i % 30), "start": "08:00",
                                              "title": "高等数学", "place": "A101",
                                              "teacher": "周老师"}))),
    (80, lambda i: block("rdp-frame", j({"data": "data:image/jpeg;base64,/9j/" + "A" * 200,
                                           "w": 640, "h": 480}))),
    (40, lambda i: block("rdp-status", j({"online": True, "agentOnline": i % 2 == 0,
                                            "authed": False}))),
    (40, lambda i: block("rdp-auth-result", j({"ok": False, "reason": "拒绝"}))),
    (80, lambda i: block("unknown-%d" % (i % 97), j({"x": i}))),
]
# Malformed: what a broken proxy or server could send.
MALFORMED = [
    lambda i: block("message", "{\"kind\":\"group\",\"from\":{\"name\":"),
    lambda i: block("message", "not json at all %d" % i),
    lambda i: block("class-remind", j({"minutes": "99999999999999999999999",
                                         "title": 5, "place": ["x"]})),
    lambda i: block("rdp-frame", j({"data": "%%%%not base64", "w": -1, "h": 2 ** 40})),
    lambda i: block("rdp-frame", j({"data": "data:image/jpeg;base64,////", "w": 0, "h": 0})),
    lambda i: block("message", j({"kind": 7, "from": "李娜", "to": ["张伟"]})),
    lambda i: block("matched", j({"peer": "李娜"})),
    lambda i: "event: message\n\n",                      # no data: dropped
    lambda i: "data:\n\n",                                # empty data
    lambda i: ": comment only\nid: %d\nretry: 10\n\n" % i,
    lambda i: "event:\ndata: {}\n\n",                     # empty name
    lambda i: "event: message\r\ndata: {\"kind\":\"group\"}\r\n\r\n",  # CR LF pairs
    lambda i: "garbage line without colon\n\n",
    lambda i: block("x" * 4096, "{}"),
    lambda i: block("message", "[" * 2000 + "]" * 2000),
    lambda i: block("message", "\\u0000\u0000\ufffd\U0001f600 %d" % i),
    lambda i: "data: " + "\n".join(["data: {}"] * 200) + "\n\n",
]
weights = [w for w, _ in KINDS]
makers = [m for _, m in KINDS]

def one_event(i):
    if rng.random() < 0.40:
        return rng.choice(MALFORMED)(i)
    return rng.choices(makers, weights)[0](i)

def big_event(i):
    # 5 MB events: a picture frame and a chat message.
    if i % 2 == 0:
        return block("rdp-frame", j({"data": "data:image/jpeg;base64," + "QUJD" * (5 << 18),
                                       "w": 1920, "h": 1080}))
    return block("message", j({"kind": "group", "from": {"name": "李娜"},
                                 "text": "长" * ((5 << 20) // 3)}))

def push(raw):
    return control("POST", "push", {"user": args.sid, "raw": raw})["delivered"]

start_time = time.time()
if not wait_stream(60):
    raise SystemExit("the console opened no event stream")
# Show the external-messages list (no conversation keeps the chat events).
subprocess.run(["wine", args.procstat, "entry", "4"], check=True)
time.sleep(2)
# Warm-up, so the first use of every path is not counted as growth.
push("".join(one_event(i) for i in range(500)))
push(big_event(0))
control("POST", "drop-streams", {})
wait_stream()
time.sleep(5)

print("%-10s %8s %6s %14s %8s %8s" % ("point", "events", "drops", "workingSetKB", "handles",
                                      "threads"))
first = stat()
if not first:
    raise SystemExit("cannot read the console's figures")
print("%-10s %8d %6d %14d %8d %8d" % ("start", 0, 0, *first))
sent = delivered = dropped = big = 0
per_batch = max(1, args.events // max(1, args.drops))
stopped_early = False
batch = 0
while sent < args.events or dropped < args.drops:
    if time.time() - start_time > args.max_seconds:
        stopped_early = True
        break
    n = min(per_batch, args.events - sent)
    if n > 0:
        raw = "".join(one_event(sent + k) for k in range(n))
        delivered += push(raw) * n
        sent += n
    batch += 1
    if batch % 10 == 0:
        delivered += push(big_event(batch))
        big += 1
    if dropped < args.drops:
        control("POST", "drop-streams", {})
        dropped += 1
        if not wait_stream():
            print("the stream did not come back after drop %d" % dropped)
            break
    if dropped % 50 == 0 and dropped and n > 0:
        s = stat()
        if s:
            print("%-10s %8d %6d %14d %8d %8d" % ("running", sent, dropped, *s))
        sys.stdout.flush()

# Let the console finish with what it was sent, then measure.
time.sleep(10)
last = stat()
running = alive()
if last:
    print("%-10s %8d %6d %14d %8d %8d" % ("end", sent, dropped, *last))
    print("%-10s %8s %6s %14.2f %8.2f %8.2f" % ("end/start", "", "",
          *[(b / a if a > 0 else float("nan")) for a, b in zip(first, last)]))
print("events sent %d (delivered %d, %d of 5 MB), drops %d, seconds %d, console %s%s"
      % (sent, delivered, big, dropped, time.time() - start_time,
         "running" if running else "GONE",
         ", stopped early at the time limit" if stopped_early else ""))
sys.exit(0 if running and last else 1)
PY

xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
  set -euo pipefail
  root="$1"; build="$2"; events="$3"; drops="$4"; max_seconds="$5"
  # A Wine prefix of its own, so the soak can run beside the tests.
  mkdir -p "$build/soak-wine"
  source "$root/tools/wine_env.sh" "$build/soak-wine"
  zel_wine_init
  state="$build/devserver-soak"
  folder="$build/soak"
  console_pid=""
  cleanup() {
    [ -n "$console_pid" ] && kill "$console_pid" 2>/dev/null || true
    python3 "$root/tools/devserver/testctl.py" stop --state-dir "$state" >/dev/null 2>&1 || true
    zel_wine_stop
  }
  trap cleanup EXIT
  python3 "$root/tools/devserver/testctl.py" start --state-dir "$state" >/dev/null
  port="$(cat "$state/port")"
  base="http://127.0.0.1:$port/im"
  token="$(python3 "$build/soak_driver.py" --port "$port" --token-for 2024001)"
  rm -rf "$folder"; mkdir -p "$folder"
  cp "$build/zelwall.exe" "$folder/"
  printf "{\"deviceId\":\"soak\",\"baseUrl\":\"%s\",\"accounts\":[{\"sid\":\"2024001\",\"meName\":\"张伟\",\"token\":\"%s\",\"adminToken\":\"%s\",\"isAdmin\":false,\"savedAt\":0}]}" \
    "$base" "$token" "$token" > "$folder/master-settings.json"
  (cd "$folder" && exec wine ./zelwall.exe) >/dev/null 2>&1 &
  console_pid=$!
  winpid="$(wine "$build/procstat_win.exe" enter 180 | tr -d "\r")"
  echo "console signed in: Windows process $winpid"
  python3 "$build/soak_driver.py" --port "$port" --sid 2024001 --winpid "$winpid" \
    --procstat "$build/procstat_win.exe" --events "$events" --drops "$drops" \
    --max-seconds "$max_seconds"
' soak "$root" "$build" "$events" "$drops" "$max_seconds"
