# Sourced by the scripts: a Wine prefix of our own inside the build folder.
# Usage: source tools/wine_env.sh BUILD_DIR
zel_wine_build="$(cd "$1" && pwd)"
export WINEPREFIX="$zel_wine_build/wineprefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="

zel_wine_init() {
  if [ ! -f "$WINEPREFIX/.zel-ready-2" ]; then
    mkdir -p "$WINEPREFIX"
    wineboot -i >/dev/null 2>&1 || true
    # The windows ask for "Microsoft YaHei": map it to the installed CJK font.
    # A crashing test process ends at once instead of waiting in a debugger.
    cat > "$zel_wine_build/fonts.reg" <<'REG'
REGEDIT4

[HKEY_CURRENT_USER\Software\Wine\Fonts\Replacements]
"Microsoft YaHei"="WenQuanYi Micro Hei"

[HKEY_CURRENT_USER\Software\Wine\WineDbg]
"ShowCrashDialog"=dword:00000000

[HKEY_LOCAL_MACHINE\Software\Microsoft\Windows NT\CurrentVersion\AeDebug]
"Debugger"=-
REG
    wine regedit "$zel_wine_build/fonts.reg" >/dev/null 2>&1 || true
    wineserver -w || true
    touch "$WINEPREFIX/.zel-ready-2"
  fi
}

zel_wine_stop() {
  wineserver -k >/dev/null 2>&1 || true
}
