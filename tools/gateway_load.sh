#!/usr/bin/env bash
# Load run of the local model gateway, on 127.0.0.1 only, bounded in time.
#
# nginx serves a fixed JSON answer (the upstream) and, on a second port,
# proxies to it with proxy_pass. Under Wine (a virtual display and a Wine
# prefix of its own) run, in front of the same upstream, the gateway and the
# forwarding floor server (tools/bench/wine_floor_server.cpp: the least a
# Winsock program does per request under Wine, a thread per connection and a
# new upstream connection per request). wrk then loads each of them with one
# request per connection ("Connection: close", as the gateway serves them):
#   1. 64 connections: the upstream directly, nginx, the floor and the gateway;
#      requests per second and latency percentiles; the gateway against the
#      floor (Wine sets the pace here) and against nginx (the native reference);
#   2. one connection: nginx, the floor and the gateway, the median latency;
#   3. a streamed answer: 20 completions streamed by the stand-in model server
#      (tools/standins/model_server.py, one event every 50 ms) through a gateway:
#      the delay from the stand-in handing over its first event to the client
#      receiving it, and the pace at which the events reach the client;
#   4. the gateway with 512 connections (twice its connection limit), once in
#      front of nginx and once in front of a slow upstream (the stand-in
#      answering after 10 s, so that connections pile up to the limit): it
#      must stay up, fail nothing but time-outs, and keep its memory bounded;
#   5. as 4 with the slow upstream, but with the limit lowered to 64 (a test
#      setting of the host program), where the limit is reached and must hold.
#
# Usage: tools/gateway_load.sh [BUILD_DIR]   (default build-win)
# Environment: LOAD_SECONDS (default 10), LOAD_SLOW_SECONDS (default 30),
# LOAD_THREADS (default 2), ZEL_WINE_FLOOR_DIR (a folder with floor_server.cpp
# to build instead of tools/bench/wine_floor_server.cpp).
#
# Exits 1 when a run failed (the gateway failed requests at 64 connections or
# one of them, failed anything but time-outs at 512, a stream broke, or a
# gateway ended); a ratio short of its target is printed, not a failure.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"
build="$(cd "${1:-build-win}" 2>/dev/null && pwd || true)"
seconds="${LOAD_SECONDS:-10}"
slow_seconds="${LOAD_SLOW_SECONDS:-30}"
threads="${LOAD_THREADS:-2}"

if [ -z "${ZEL_LOAD_INNER:-}" ]; then
  missing=()
  for p in wrk nginx curl xvfb xauth wine; do
    # nginx from any of Debian's flavours will do.
    if [ "$p" = nginx ] && command -v nginx >/dev/null; then continue; fi
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if ((${#missing[@]})); then
    echo "load: installing ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  fi
  if [ -z "$build" ] || [ ! -f "$build/gateway_host.exe" ]; then
    bash tools/build.sh win:gateway_host
    source tools/build_dirs.sh
    build="$ZEL_WIN_DIR"
  fi
  # The floor server: ours (a copy of the shared reference), or the one named.
  floor_src="$root/tools/bench/wine_floor_server.cpp"
  if [ -n "${ZEL_WINE_FLOOR_DIR:-}" ]; then floor_src="$ZEL_WINE_FLOOR_DIR/floor_server.cpp"; fi
  floor_exe="$build/wine_floor_server.exe"
  if [ ! -f "$floor_exe" ] || [ "$floor_src" -nt "$floor_exe" ]; then
    x86_64-w64-mingw32-g++-posix -O2 -std=c++17 -static "$floor_src" -o "$floor_exe" -lws2_32
  fi
  export ZEL_LOAD_INNER=1
  exec xvfb-run -a -s "-screen 0 1024x768x24" bash "$0" "$build"
fi

work="$(mktemp -d /tmp/zel-gateway-load.XXXXXX)"
pids=()
nginx_pid=""
cleanup() {
  touch "$work/stop" 2>/dev/null || true
  for pid in "${pids[@]}"; do
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill "$pid" 2>/dev/null || true
  done
  [ -n "$nginx_pid" ] && kill "$nginx_pid" 2>/dev/null || true
  [ -n "${WINEPREFIX:-}" ] && wineserver -k >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

read -r up_port proxy_port gw_port floor_port slow_gw_port capped_gw_port stream_gw_port < <(python3 - <<'PY'
import socket
socks = [socket.socket() for _ in range(7)]
for s in socks:
    s.bind(("127.0.0.1", 0))
print(*[s.getsockname()[1] for s in socks])
PY
)

echo "load: machine load before the run: $(cut -d' ' -f1-3 /proc/loadavg) ($(nproc) cores)"

# --- nginx: the upstream and its own reverse proxy --------------------------
mkdir -p "$work/nginx/logs" "$work/nginx/tmp"
cat > "$work/nginx/nginx.conf" <<CONF
$( [ "$(id -u)" = 0 ] && echo "user root;" )
worker_processes 1;
pid $work/nginx/nginx.pid;
error_log $work/nginx/logs/error.log warn;
events { worker_connections 4096; }
http {
  access_log off;
  client_body_temp_path $work/nginx/tmp/body;
  proxy_temp_path $work/nginx/tmp/proxy;
  fastcgi_temp_path $work/nginx/tmp/fastcgi;
  uwsgi_temp_path $work/nginx/tmp/uwsgi;
  scgi_temp_path $work/nginx/tmp/scgi;
  server {
    listen 127.0.0.1:$up_port backlog=4096;
    default_type application/json;
    location / { return 200 '{"object":"list","data":[{"id":"fixed-model","object":"model","owned_by":"load"}]}'; }
  }
  server {
    listen 127.0.0.1:$proxy_port backlog=4096;
    location / { proxy_pass http://127.0.0.1:$up_port; }
  }
}
CONF
nginx -p "$work/nginx" -c "$work/nginx/nginx.conf" -g 'daemon off;' &
nginx_pid=$!

wait_port() {
  for _ in $(seq 600); do
    curl -s -o /dev/null "http://127.0.0.1:$1/v1/models" && return 0
    sleep 0.1
  done
  echo "nothing answers on port $1" >&2
  return 1
}
wait_port "$up_port"
wait_port "$proxy_port"

# --- under Wine: the gateways and the floor ---------------------------------
source tools/wine_env.sh "$work"
zel_wine_init
stop_win="Z:$(echo "$work/stop" | tr / '\\')"
start_host() { # log port upstream-port [more arguments]
  local log="$1" port="$2" upstream="$3"
  shift 3
  wine "$build/gateway_host.exe" --port "$port" --upstream-port "$upstream" --key load-key \
    --stop-file "$stop_win" --max-seconds 600 "$@" >"$work/$log" 2>&1 &
  pids+=($!)
}
start_host host.log "$gw_port" "$up_port"
gw_pid=${pids[-1]}
wine "$build/wine_floor_server.exe" "$floor_port" "$up_port" >"$work/floor.log" 2>&1 &
pids+=($!)
wait_port "$gw_port"
wait_port "$floor_port"
echo "gateway: $(head -1 "$work/host.log")"

# The slow upstream with two gateways in front of it, and the streaming stand-in with one.
python3 tools/standins/model_server.py --port 0 --port-file "$work/slow.port" --key load-key \
  --delay-ms 10000 --lifetime 600 >/dev/null 2>&1 &
pids+=($!)
python3 tools/standins/model_server.py --port 0 --port-file "$work/stream.port" --key load-key \
  --events 10 --interval-ms 50 --lifetime 600 >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 300); do [ -s "$work/slow.port" ] && [ -s "$work/stream.port" ] && break; sleep 0.1; done
slow_port="$(cat "$work/slow.port")"
stream_port="$(cat "$work/stream.port")"
start_host slow-host.log "$slow_gw_port" "$slow_port"
slow_pid=${pids[-1]}
start_host capped-host.log "$capped_gw_port" "$slow_port" --max-connections 64
capped_pid=${pids[-1]}
start_host stream-host.log "$stream_gw_port" "$stream_port"
stream_pid=${pids[-1]}
wait_port "$slow_gw_port"
wait_port "$capped_gw_port"
wait_port "$stream_gw_port"

ulimit -n 8192 2>/dev/null || true
run_wrk() { # name port connections [seconds [time-out]]
  wrk -t"$(($3 < threads ? $3 : threads))" -c"$3" -d"${4:-$seconds}s" --timeout "${5:-10}s" \
    --latency -H "Connection: close" "http://127.0.0.1:$2/v1/models" >"$work/wrk-$1.txt" 2>&1 || true
}
# Each server once briefly, so first-use costs (Wine loading code, threads) stay out of the figures.
for p in "$gw_port" "$floor_port"; do
  wrk -t1 -c8 -d1s -H "Connection: close" "http://127.0.0.1:$p/v1/models" >/dev/null 2>&1 || true
done
echo "load: $threads threads, 64 connections, ${seconds} s per target"
run_wrk direct "$up_port" 64
run_wrk nginx "$proxy_port" 64
run_wrk floor "$floor_port" 64
run_wrk gateway "$gw_port" 64
echo "load: one connection, ${seconds} s per target"
run_wrk nginx1 "$proxy_port" 1
run_wrk floor1 "$floor_port" 1
run_wrk gateway1 "$gw_port" 1

echo "load: 20 streamed completions through the gateway"
python3 - "$stream_gw_port" "$stream_port" >"$work/stream.json" <<'PY' || true
import json, socket, sys, time, urllib.request
gw, upstream = int(sys.argv[1]), int(sys.argv[2])
body = b'{"model":"m","stream":true,"messages":[]}'
request = (b"POST /v1/chat/completions HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: %d\r\n\r\n"
           % len(body)) + body
results = []
for i in range(20):
    s = socket.create_connection(("127.0.0.1", gw))
    s.sendall(request)
    data, arrivals, first = b"", [], None
    while True:
        piece = s.recv(65536)
        now = time.monotonic()
        if not piece:
            break
        before = data.count(b"data: ")
        data += piece
        after = data.count(b"data: ")
        if after > before and first is None:
            first = now
        arrivals += [now] * (after - before)
    s.close()
    streams = json.load(urllib.request.urlopen("http://127.0.0.1:%d/__standin/streams" % upstream))
    made = streams["streams"][-1]
    for _ in range(100):  # the stand-in records the end just after its last write
        if made["end"] != "running":
            break
        time.sleep(0.02)
        made = json.load(urllib.request.urlopen(
            "http://127.0.0.1:%d/__standin/streams" % upstream))["streams"][-1]
    results.append({
        "complete": data.endswith(b"0\r\n\r\n") and made["end"] == "complete",
        "delayMs": (first - made["firstEventAt"]) * 1000.0 if first and made["firstEventAt"] else None,
        "gapsMs": [(b - a) * 1000.0 for a, b in zip(arrivals, arrivals[1:])],
        "events": len(arrivals),
    })
print(json.dumps(results))
PY

echo "load: the gateway with 512 connections, ${seconds} s"
run_wrk gateway512 "$gw_port" 512
echo "load: the gateway in front of a 10 s upstream with 512 connections, ${slow_seconds} s"
run_wrk slow512 "$slow_gw_port" 512 "$slow_seconds" 15
echo "load: the same with the connection limit lowered to 64, ${slow_seconds} s"
run_wrk capped512 "$capped_gw_port" 512 "$slow_seconds" 15
sleep 1
alive=yes
for pid in "$gw_pid" "$slow_pid" "$capped_pid" "$stream_pid"; do
  kill -0 "$pid" 2>/dev/null || alive=no
done
# Each Wine process's own high-water mark, as Linux sees it.
hwm_of() { grep -h VmHWM /proc/"$1"/status 2>/dev/null | awk '{print $2 " " $3}' || true; }
hwm="$(hwm_of "$gw_pid")"
slow_hwm="$(hwm_of "$slow_pid")"
capped_hwm="$(hwm_of "$capped_pid")"
touch "$work/stop"
for pid in "$gw_pid" "$slow_pid" "$capped_pid" "$stream_pid"; do
  for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
done
echo "load: machine load after the run: $(cut -d' ' -f1-3 /proc/loadavg)"

python3 - "$work" "$alive" "${hwm:-unknown}" "${slow_hwm:-unknown}" "${capped_hwm:-unknown}" <<'PY'
import json, re, statistics, sys, pathlib
work, alive = pathlib.Path(sys.argv[1]), sys.argv[2]
hwm, slow_hwm, capped_hwm = sys.argv[3], sys.argv[4], sys.argv[5]

def ms(text):
    m = re.match(r"([\d.]+)(us|ms|s|m)", text)
    if not m:
        return float("nan")
    v, u = float(m.group(1)), m.group(2)
    return v * {"us": 0.001, "ms": 1.0, "s": 1000.0, "m": 60000.0}[u]

def parse(name):
    t = (work / f"wrk-{name}.txt").read_text()
    r = {"raw": t}
    m = re.search(r"Requests/sec:\s+([\d.]+)", t)
    r["rps"] = float(m.group(1)) if m else 0.0
    m = re.search(r"(\d+) requests in", t)
    r["requests"] = int(m.group(1)) if m else 0
    for p in ("50", "75", "90", "99"):
        m = re.search(rf"^\s+{p}%\s+(\S+)", t, re.M)
        r[p] = ms(m.group(1)) if m else float("nan")
    m = re.search(r"Socket errors: connect (\d+), read (\d+), write (\d+), timeout (\d+)", t)
    r["connect"], r["read"], r["write"], r["timeout"] = map(int, m.groups()) if m else (0, 0, 0, 0)
    m = re.search(r"Non-2xx or 3xx responses: (\d+)", t)
    r["non2xx"] = int(m.group(1)) if m else 0
    r["failed"] = r["connect"] + r["read"] + r["write"] + r["timeout"] + r["non2xx"]
    return r

names = ("direct", "nginx", "floor", "gateway", "nginx1", "floor1", "gateway1",
         "gateway512", "slow512", "capped512")
runs = {n: parse(n) for n in names}
labels = {"direct": "upstream directly", "nginx": "nginx proxy_pass",
          "floor": "floor server (Wine)", "gateway": "gateway (Wine)",
          "nginx1": "nginx proxy_pass", "floor1": "floor server (Wine)", "gateway1": "gateway (Wine)"}

def table(title, keys):
    print()
    print(f"{title:<25} req/s     p50 ms   p75 ms   p90 ms   p99 ms   requests  failed")
    for n in keys:
        r = runs[n]
        print(f"{labels[n]:<22} {r['rps']:>9.0f} {r['50']:>9.2f} {r['75']:>8.2f} {r['90']:>8.2f}"
              f" {r['99']:>8.2f} {r['requests']:>10} {r['failed']:>7}")

table("64 connections", ("direct", "nginx", "floor", "gateway"))
table("1 connection", ("nginx1", "floor1", "gateway1"))

def ratio(a, b):
    return a / b if b else float("nan")

g, f, x, d = runs["gateway"], runs["floor"], runs["nginx"], runs["direct"]
g1, f1 = runs["gateway1"], runs["floor1"]
def verdict(ok):
    return "target met" if ok else "TARGET MISSED"
p99 = ratio(g["99"], f["99"])
rps = ratio(g["rps"], f["rps"])
p50one = ratio(g1["50"], f1["50"])
print()
print("gateway / Wine floor:")
print(f"  p99 latency at 64 connections:   x{p99:.2f}   (target <= 1.5: {verdict(p99 <= 1.5)})")
print(f"  req/s at 64 connections:         x{rps:.2f}   (target >= 1.0: {verdict(rps >= 1.0)})")
print(f"  median latency at 1 connection:  x{p50one:.2f}   (target <= 1.2: {verdict(p50one <= 1.2)})")
print(f"gateway / nginx:     req/s x{ratio(g['rps'], x['rps']):.3f}   p50 x{ratio(g['50'], x['50']):.1f}"
      f"   p99 x{ratio(g['99'], x['99']):.1f}")
print(f"floor / nginx:       req/s x{ratio(f['rps'], x['rps']):.3f}   p50 x{ratio(f['50'], x['50']):.1f}"
      f"   p99 x{ratio(f['99'], x['99']):.1f}")
print(f"gateway / upstream:  req/s x{ratio(g['rps'], d['rps']):.3f}")
print(f"failed requests through the gateway: {g['failed']} (64 connections), {g1['failed']} (1 connection)")

stream_ok = False
try:
    streams = json.loads((work / "stream.json").read_text())
except (OSError, ValueError):
    streams = []
print()
if streams:
    delays = [s["delayMs"] for s in streams if s["delayMs"] is not None]
    gaps = [gap for s in streams for gap in s["gapsMs"]]
    complete = sum(1 for s in streams if s["complete"])
    med = statistics.median(delays) if delays else float("nan")
    print(f"streamed answers: {complete} of {len(streams)} complete, "
          f"{sum(s['events'] for s in streams)} events")
    print(f"  first event, upstream to client: median {med:.2f} ms, max {max(delays):.2f} ms "
          f"(target median <= 10 ms: {verdict(med <= 10)})")
    if gaps:
        print(f"  events reach the client every {statistics.median(gaps):.1f} ms (median; "
              f"the stand-in sends one every 50 ms), 10th-90th percentile "
              f"{statistics.quantiles(gaps, n=10)[0]:.1f}-{statistics.quantiles(gaps, n=10)[-1]:.1f} ms")
    stream_ok = complete == len(streams) == 20
else:
    print("streamed answers: the measurement failed")

others = 0
for name, title, log, peak in (
        ("gateway512", "in front of nginx (connection limit 256)", "host.log", hwm),
        ("slow512", "in front of a 10 s upstream (connection limit 256)", "slow-host.log", slow_hwm),
        ("capped512", "in front of a 10 s upstream (connection limit lowered to 64)",
         "capped-host.log", capped_hwm)):
    h = runs[name]
    others += h["failed"] - h["timeout"]
    print()
    print(f"512 connections, gateway {title}")
    print(f"  {h['rps']:.0f} req/s, p50 {h['50']:.2f} ms, p99 {h['99']:.2f} ms, {h['requests']} requests")
    print(f"  socket errors: connect {h['connect']}, read {h['read']}, write {h['write']}, "
          f"timeout {h['timeout']}; non-2xx {h['non2xx']}")
    print(f"  failures other than time-outs: {h['failed'] - h['timeout']}")
    print(f"  peak resident memory of the Wine process (VmHWM): {peak}")
    lines = (work / log).read_text(errors="replace").strip().splitlines()
    for line in lines[1:]:
        print("  host: " + line)
print()
print(f"every gateway still running after the runs: {alive}")

ok = g["failed"] == 0 and g1["failed"] == 0 and alive == "yes" and others == 0 and stream_ok
for n in names:
    if not ok and n in ("gateway", "gateway1", "gateway512", "slow512", "capped512") or \
            runs[n]["requests"] == 0:
        ok = ok and runs[n]["requests"] > 0
        print(f"--- wrk output ({n})")
        print(runs[n]["raw"])
        if n.startswith("floor"):
            print("--- the floor server's output")
            print((work / "floor.log").read_text(errors="replace"))
sys.exit(0 if ok else 1)
PY
