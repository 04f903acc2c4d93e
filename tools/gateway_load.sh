#!/usr/bin/env bash
# Load run of the local model gateway, on 127.0.0.1 only, bounded in time.
#
# nginx serves a fixed JSON answer (the upstream) and, on a second port,
# proxies to it with proxy_pass. The gateway runs under Wine (a virtual display
# and a Wine prefix of its own) in front of the same upstream. wrk then loads:
#   1. the upstream directly, nginx's proxy and the gateway: 64 connections,
#      10 s each; requests per second, latency percentiles and their ratios;
#   2. the gateway with 512 connections (twice its connection limit), once in
#      front of nginx and once in front of a slow upstream (the stand-in model
#      server answering after 10 s, so that connections pile up to the limit):
#      it must stay up, fail nothing but time-outs, and keep its memory bounded;
#   3. as 2 with the slow upstream, but with the limit lowered to 64 (a test
#      setting of the host program), where the limit is reached and must hold.
#
# Usage: tools/gateway_load.sh [BUILD_DIR]   (default build-win)
# Environment: LOAD_SECONDS (default 10), LOAD_SLOW_SECONDS (default 30: under
# Wine a thread start costs milliseconds, so filling the limit takes a while),
# LOAD_THREADS (default 2).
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
    bash tools/build.sh win
    build="$root/build-win"
  fi
  export ZEL_LOAD_INNER=1
  exec xvfb-run -a -s "-screen 0 1024x768x24" bash "$0" "$build"
fi

work="$(mktemp -d /tmp/zel-gateway-load.XXXXXX)"
host_pid=""
slow_host_pid=""
capped_host_pid=""
nginx_pid=""
standin_pid=""
cleanup() {
  touch "$work/stop" 2>/dev/null || true
  if [ -n "$host_pid" ]; then
    for _ in $(seq 100); do kill -0 "$host_pid" 2>/dev/null || break; sleep 0.1; done
    kill "$host_pid" 2>/dev/null || true
  fi
  [ -n "$slow_host_pid" ] && kill "$slow_host_pid" 2>/dev/null || true
  [ -n "$capped_host_pid" ] && kill "$capped_host_pid" 2>/dev/null || true
  [ -n "$standin_pid" ] && kill "$standin_pid" 2>/dev/null || true
  [ -n "$nginx_pid" ] && kill "$nginx_pid" 2>/dev/null || true
  [ -n "${WINEPREFIX:-}" ] && wineserver -k >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

read -r up_port proxy_port gw_port slow_gw_port capped_gw_port < <(python3 - <<'PY'
import socket
socks = [socket.socket() for _ in range(5)]
for s in socks:
    s.bind(("127.0.0.1", 0))
print(*[s.getsockname()[1] for s in socks])
PY
)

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
    listen 127.0.0.1:$up_port;
    default_type application/json;
    location / { return 200 '{"object":"list","data":[{"id":"fixed-model","object":"model","owned_by":"load"}]}'; }
  }
  server {
    listen 127.0.0.1:$proxy_port;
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

# --- the gateway under Wine --------------------------------------------------
source tools/wine_env.sh "$work"
zel_wine_init
stop_win="Z:$(echo "$work/stop" | tr / '\\')"
wine "$build/gateway_host.exe" --port "$gw_port" --upstream-port "$up_port" --key load-key \
  --stop-file "$stop_win" --max-seconds 300 >"$work/host.log" 2>&1 &
host_pid=$!
wait_port "$gw_port"
echo "gateway: $(head -1 "$work/host.log")"

# The slow upstream and a second gateway in front of it.
python3 tools/standins/model_server.py --port 0 --port-file "$work/slow.port" --key load-key \
  --delay-ms 10000 --lifetime 300 >/dev/null 2>&1 &
standin_pid=$!
for _ in $(seq 300); do [ -s "$work/slow.port" ] && break; sleep 0.1; done
slow_port="$(cat "$work/slow.port")"
wine "$build/gateway_host.exe" --port "$slow_gw_port" --upstream-port "$slow_port" \
  --key load-key --stop-file "$stop_win" --max-seconds 300 >"$work/slow-host.log" 2>&1 &
slow_host_pid=$!
wine "$build/gateway_host.exe" --port "$capped_gw_port" --upstream-port "$slow_port" \
  --key load-key --stop-file "$stop_win" --max-seconds 300 --max-connections 64 \
  >"$work/capped-host.log" 2>&1 &
capped_host_pid=$!
wait_port "$slow_gw_port"
wait_port "$capped_gw_port"

ulimit -n 8192 2>/dev/null || true
run_wrk() { # name port connections [seconds [time-out]]
  wrk -t"$threads" -c"$3" -d"${4:-$seconds}s" --timeout "${5:-10}s" --latency \
    "http://127.0.0.1:$2/v1/models" >"$work/wrk-$1.txt" 2>&1 || true
}
echo "load: $threads threads, 64 connections, ${seconds} s per target"
run_wrk direct "$up_port" 64
run_wrk nginx "$proxy_port" 64
run_wrk gateway "$gw_port" 64
echo "load: the gateway with 512 connections, ${seconds} s"
run_wrk gateway512 "$gw_port" 512
echo "load: the gateway in front of a 10 s upstream with 512 connections, ${slow_seconds} s"
run_wrk slow512 "$slow_gw_port" 512 "$slow_seconds" 15
echo "load: the same with the connection limit lowered to 64, ${slow_seconds} s"
run_wrk capped512 "$capped_gw_port" 512 "$slow_seconds" 15
sleep 1
alive=yes
for pid in "$host_pid" "$slow_host_pid" "$capped_host_pid"; do
  kill -0 "$pid" 2>/dev/null || alive=no
done
# Each Wine process's own high-water mark, as Linux sees it.
hwm="$(grep -h VmHWM /proc/"$host_pid"/status 2>/dev/null | awk '{print $2 " " $3}' || true)"
slow_hwm="$(grep -h VmHWM /proc/"$slow_host_pid"/status 2>/dev/null | awk '{print $2 " " $3}' || true)"
capped_hwm="$(grep -h VmHWM /proc/"$capped_host_pid"/status 2>/dev/null | awk '{print $2 " " $3}' || true)"
touch "$work/stop"
for _ in $(seq 100); do
  kill -0 "$host_pid" 2>/dev/null || kill -0 "$slow_host_pid" 2>/dev/null ||
    kill -0 "$capped_host_pid" 2>/dev/null || break
  sleep 0.1
done
host_pid=""
slow_host_pid=""
capped_host_pid=""

python3 - "$work" "$alive" "${hwm:-unknown}" "${slow_hwm:-unknown}" "${capped_hwm:-unknown}" <<'PY'
import re, sys, pathlib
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

runs = {n: parse(n) for n in ("direct", "nginx", "gateway", "gateway512", "slow512", "capped512")}
print()
print("64 connections            req/s     p50 ms   p75 ms   p90 ms   p99 ms   requests  failed")
labels = {"direct": "upstream directly", "nginx": "nginx proxy_pass", "gateway": "gateway (Wine)"}
for n in ("direct", "nginx", "gateway"):
    r = runs[n]
    print(f"{labels[n]:<22} {r['rps']:>9.0f} {r['50']:>9.2f} {r['75']:>8.2f} {r['90']:>8.2f}"
          f" {r['99']:>8.2f} {r['requests']:>10} {r['failed']:>7}")
d, x, g = runs["direct"], runs["nginx"], runs["gateway"]
def ratio(a, b):
    return a / b if b else float("nan")
print()
print(f"gateway / upstream:  req/s x{ratio(g['rps'], d['rps']):.3f}   p50 x{ratio(g['50'], d['50']):.1f}"
      f"   p99 x{ratio(g['99'], d['99']):.1f}")
print(f"gateway / nginx:     req/s x{ratio(g['rps'], x['rps']):.3f}   p50 x{ratio(g['50'], x['50']):.1f}"
      f"   p99 x{ratio(g['99'], x['99']):.1f}")
print(f"nginx / upstream:    req/s x{ratio(x['rps'], d['rps']):.3f}   p50 x{ratio(x['50'], d['50']):.1f}"
      f"   p99 x{ratio(x['99'], d['99']):.1f}")
print(f"failed requests through the gateway (64 connections): {g['failed']}")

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

ok = g["failed"] == 0 and alive == "yes" and others == 0
if not ok:
    for n in ("gateway", "gateway512", "slow512", "capped512"):
        print(f"--- wrk output ({n})")
        print(runs[n]["raw"])
sys.exit(0 if ok else 1)
PY
