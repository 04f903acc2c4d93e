# Sourced by the scripts: a Wine prefix of our own inside the build folder.
# Usage: source tools/wine_env.sh BUILD_DIR
zel_wine_build="$(cd "$1" && pwd)"
export WINEPREFIX="$zel_wine_build/wineprefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="

# Marker of a prefix whose whole setup succeeded; a prefix without it (a setup
# that failed or was interrupted) is made again from scratch.
zel_wine_marker="$WINEPREFIX/.zel-ready-3"

zel_wine_setup() {
  wineboot -i >/dev/null 2>&1 || true
  wineserver -w || true
  [ -f "$WINEPREFIX/system.reg" ] && [ -d "$WINEPREFIX/drive_c/windows" ] || return 1
  # The windows ask for "Microsoft YaHei": map it to the installed CJK font.
  # The emoji of the chat's attachment buttons come from a symbol font.
  # A crashing test process ends at once instead of waiting in a debugger.
  cat > "$zel_wine_build/fonts.reg" <<'REG'
REGEDIT4

[HKEY_CURRENT_USER\Software\Wine\Fonts\Replacements]
"Microsoft YaHei"="WenQuanYi Micro Hei"

[HKEY_LOCAL_MACHINE\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink]
"WenQuanYi Micro Hei"=hex(7):53,00,79,00,6d,00,62,00,6f,00,6c,00,61,00,2e,00,74,00,74,00,\
  66,00,2c,00,53,00,79,00,6d,00,62,00,6f,00,6c,00,61,00,00,00,00,00
"Microsoft YaHei"=hex(7):53,00,79,00,6d,00,62,00,6f,00,6c,00,61,00,2e,00,74,00,74,00,66,\
  00,2c,00,53,00,79,00,6d,00,62,00,6f,00,6c,00,61,00,00,00,00,00

[HKEY_CURRENT_USER\Software\Wine\WineDbg]
"ShowCrashDialog"=dword:00000000

[HKEY_LOCAL_MACHINE\Software\Microsoft\Windows NT\CurrentVersion\AeDebug]
"Debugger"=-
REG
  wine regedit "$zel_wine_build/fonts.reg" >/dev/null 2>&1 || return 1
  # The symbol font for the emoji: Wine reads fonts from its own Fonts folder.
  local symbola
  symbola="$(ls /usr/share/fonts/truetype/ancient-scripts/Symbola_hint.ttf \
    /usr/share/fonts/truetype/ancient-scripts/Symbola.ttf 2>/dev/null | head -n 1 || true)"
  if [ -n "$symbola" ]; then
    cp "$symbola" "$WINEPREFIX/drive_c/windows/Fonts/Symbola.ttf" || return 1
  fi
  wineserver -w || true
  touch "$zel_wine_marker"
}

zel_wine_init() {
  [ -f "$zel_wine_marker" ] && return 0
  # A server left from an earlier run would hold on to a broken prefix.
  wineserver -k >/dev/null 2>&1 || true
  local attempt
  for attempt in 1 2; do
    rm -rf "$WINEPREFIX"
    mkdir -p "$WINEPREFIX"
    zel_wine_setup && return 0
    echo "wine: setting up the prefix failed (attempt $attempt)" >&2
    wineserver -k >/dev/null 2>&1 || true
  done
  return 1
}

zel_wine_stop() {
  wineserver -k >/dev/null 2>&1 || true
}
