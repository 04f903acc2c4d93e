#!/usr/bin/env bash
# Runs every benchmark and prints one table of their ratios:
#   * the benchmark programs tests/bench/*_bench (tools/build.sh bench), each
#     ratio they print (JSON reads, event splitting, chat paint, admin rows,
#     the lists at 20,000 rows, remote-desktop frame decoding);
#   * real paints of the list panel holding 20,000 rows against 20, under
#     Wine (tools/list_paint_bench.sh);
#   * the console's peak memory while it uploads a 20 MB file, as a multiple
#     of the file (tools/measure_upload_memory.sh, under Wine);
#   * the model gateway against the forwarding floor of a Winsock program
#     under Wine and against nginx's proxy_pass, its streamed answers, and 512
#     connections against a slow upstream (tools/gateway_load.sh, under Wine;
#     about four minutes, two with --quick);
#   * the remote desktop's painted frames per second against the frames sent
#     (tools/rdp_bench.sh, under Wine), when that script is present.
#
#   tools/bench_all.sh [--quick]
#
# Builds what is missing (the bench configuration and the Windows build).
# Every run's whole output is kept in PREFIX-bench/bench-all/. The table is
# Markdown, ready for the README. Exits 1 when a benchmark failed or says a
# target of its own was missed ("(target <= 1.3, missed)").
set -euo pipefail
source "$(dirname "$0")/build_dirs.sh"
cd "$zel_root"

quick=0
while (($#)); do
  case "$1" in
    --quick) quick=1; shift ;;
    *) echo "usage: tools/bench_all.sh [--quick]" >&2; exit 2 ;;
  esac
done

bash tools/build.sh bench >/dev/null
if [ ! -f "$ZEL_WIN_DIR/ui_itests.exe" ] || [ ! -f "$ZEL_WIN_DIR/gateway_host.exe" ]; then
  echo "bench: building the Windows configuration" >&2
  bash tools/build.sh win >/dev/null
fi

logs="$ZEL_BENCH_DIR/bench-all"
rm -rf "$logs"
mkdir -p "$logs"
# One line per run: name, command, exit status, log.
runs="$logs/runs.tsv"
: >"$runs"

run() { # run NAME COMMAND...
  local name="$1" status=0
  shift
  echo "bench: $name ..." >&2
  local started=$SECONDS
  "$@" >"$logs/$name.log" 2>&1 || status=$?
  echo "bench: $name done in $((SECONDS - started)) s (exit $status)" >&2
  # The command as a reader types it, from the repository's folder.
  local command="$*"
  printf '%s\t%s\t%s\t%s\n' "$name" "${command//"$zel_root"\//}" "$status" "$logs/$name.log" >>"$runs"
}

for b in "$ZEL_BENCH_DIR"/*_bench; do
  run "$(basename "$b")" "$b"
done
run list_paint_wine_bench bash tools/list_paint_bench.sh
run upload_memory bash tools/measure_upload_memory.sh
if ((quick)); then
  run gateway_load env LOAD_SECONDS=3 LOAD_SLOW_SECONDS=12 bash tools/gateway_load.sh "$ZEL_WIN_DIR"
else
  run gateway_load bash tools/gateway_load.sh "$ZEL_WIN_DIR"
fi
if [ -f tools/rdp_bench.sh ]; then
  run rdp_frame_rate bash tools/rdp_bench.sh
fi

python3 - "$runs" "$([ -f tools/rdp_bench.sh ] && echo yes || echo no)" "$zel_root" <<'PY'
import os, re, sys

runs_file, have_rdp, root = sys.argv[1], sys.argv[2] == "yes", sys.argv[3]
rows, failed = [], []
NUM = r"([0-9]+(?:\.[0-9]+)?)"

def add(bench, what, ratio, command):
    rows.append((bench, what, ratio, command))

def bench_program(name, text, command):
    """The ratios a tests/bench program prints."""
    found = 0
    for line in text.splitlines():
        m = re.match(r"^(.*?)\s+[\d.]+ ms\s+[\d.]+ MB/s\s+ratio to memchr pass " + NUM, line)
        if m:
            add(name, m.group(1).strip() + " (time / one memchr pass)", m.group(2), command)
            found += 1
            continue
        m = re.match(r"^(ratio [^0-9]*[0-9,]+ / [0-9,]+(?: [a-z ]+)?)\s+" + NUM + r"\s*(\(.*\))?", line)
        if m:
            note = f" {m.group(3)}" if m.group(3) else ""
            what = m.group(1).strip()
            if name == "chat_paint_bench":
                what = what.replace("ratio 2,000 / 20", "one paint of a chat holding 2,000 messages / holding 20")
            add(name, what + note, m.group(2), command)
            found += 1
            continue
        m = re.match(r"^([^:]+):\s*(?:ratio\s*)?" + NUM + r"\s*(\(.*\))?\s*$", line)
        if m and ("ratio" in line or "growth" in line):
            note = f" {m.group(3)}" if m.group(3) else ""
            add(name, m.group(1).strip() + note, m.group(2), command)
            found += 1
    return found

def upload_memory(text, command):
    m = re.search(r"upload memory: file " + NUM + r" MB; working set before " + NUM +
                  r" MB.*?peak " + NUM + r" MB \(" + NUM +
                  r" x file size\); peak growth during the send " + NUM + r" MB \(" + NUM +
                  r" x file size\)", text)
    if not m:
        return 0
    add("upload memory", f"growth of the console's peak memory while it sends a {m.group(1)} MB"
        " file from the chat (growth / file size)", m.group(6), command)
    add("upload memory", f"the console's whole peak working set during that send, {m.group(3)} MB,"
        f" of which {m.group(2)} MB before it (peak / file size)", m.group(4), command)
    return 2

def gateway(text, command):
    found = 0
    floor = "gateway against the Wine floor"
    for label, what in (
            ("p99 latency at 64 connections",
             "99th percentile latency at 64 connections, gateway / forwarding floor (target <= 1.5)"),
            ("req/s at 64 connections",
             "requests per second at 64 connections, gateway / forwarding floor (target >= 1.0)"),
            ("median latency at 1 connection",
             "median latency at one connection, gateway / forwarding floor (target <= 1.2)")):
        m = re.search(re.escape(label) + r":\s+x" + NUM, text)
        if m:
            add(floor, what, m.group(1), command)
            found += 1
    m = re.search(r"first event, upstream to client: median " + NUM + r" ms", text)
    if m:
        add("gateway streaming", "streamed answer: delay of the first event from the model server"
            " to the client, median of 20, in ms (target <= 10)", m.group(1), command)
    m = re.search(r"events reach the client every " + NUM + r" ms", text)
    if m:
        add("gateway streaming", "streamed answer: interval between events at the client, median,"
            " in ms (the model server sends one every 50)", m.group(1), command)
    m = re.search(r"gateway / nginx:\s+req/s x" + NUM + r"\s+p50 x" + NUM + r"\s+p99 x" + NUM, text)
    if m:
        add("gateway against nginx", "requests per second at 64 connections, gateway / nginx"
            " proxy_pass (native reference)", m.group(1), command)
        add("gateway against nginx", "median latency, gateway / nginx", m.group(2), command)
        add("gateway against nginx", "99th percentile latency, gateway / nginx", m.group(3), command)
    m = re.search(r"floor / nginx:\s+req/s x" + NUM, text)
    if m:
        add("gateway against nginx", "requests per second, forwarding floor under Wine / nginx"
            " (what Wine allows)", m.group(1), command)
    for block in re.finditer(r"512 connections, gateway in front of a 10 s upstream \(([^)]*)\)\n"
                             r"(?:.*\n)*?\s+failures other than time-outs: (\d+)\n"
                             r"\s+peak resident memory[^:]*: (\d+) kB", text):
        limit, others, peak = block.group(1), block.group(2), int(block.group(3))
        add("gateway under 512 connections", f"against a 10 s upstream, {limit}: failures other"
            " than time-outs", others, command)
        add("gateway under 512 connections", f"against a 10 s upstream, {limit}: peak resident"
            " memory of the Wine process, MiB", f"{peak / 1024:.0f}", command)
    return found

def rdp(text, command):
    found = 0
    for m in re.finditer(r"(\d+) frames/s sent for " + NUM + r" s[^\n]*\n(?:.*\n)*?.*?frames painted \d+ = " +
                         NUM + r" per second(?:.*\n)*?.*?median " + NUM + r" ms", text):
        sent, painted, median = float(m.group(1)), float(m.group(3)), m.group(4)
        add("remote-desktop frame rate", f"frames painted per second / {m.group(1)} sent"
            f" (median send-to-paint delay {median} ms)", f"{painted / sent:.2f}", command)
        found += 1
    return found

for line in open(runs_file, encoding="utf-8"):
    name, command, status, log = line.rstrip("\n").split("\t")
    text = open(log, encoding="utf-8", errors="replace").read()
    cmd = f"`{command}`"
    if name.endswith("_bench"):
        n = bench_program(name, text, cmd)
    elif name == "upload_memory":
        n = upload_memory(text, cmd)
    elif name == "gateway_load":
        n = gateway(text, cmd)
    else:
        n = rdp(text, cmd)
    missed = re.search(r"\(target [^)]*missed\)", text)
    if status != "0" or n == 0 or missed:
        failed.append(name)
        why = "a target missed" if status == "0" and n else f"failed (exit {status})"
        add(name, f"{why}; output in {os.path.relpath(log, root)}", "-", cmd)
if not have_rdp:
    add("remote-desktop frame rate", "not in this tree (tools/rdp_bench.sh)", "-", "-")

print()
print("| benchmark | what is measured | ratio | command |")
print("|---|---|---:|---|")
for bench, what, ratio, command in rows:
    print(f"| {bench} | {what} | {ratio} | {command} |")
if failed:
    print()
    print("failed: " + ", ".join(failed))
sys.exit(1 if failed else 0)
PY
