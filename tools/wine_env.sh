# Sourced by the scripts: a Wine prefix of our own inside the build folder.
# Usage: source tools/wine_env.sh BUILD_DIR
zel_wine_build="$(cd "$1" && pwd)"
zel_wine_tools="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
export WINEPREFIX="$zel_wine_build/wineprefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="

# Marker of a prefix whose whole setup succeeded; a prefix without it (a setup
# that failed or was interrupted) is made again from scratch. Raised whenever
# the setup changes, so older prefixes are made again.
zel_wine_marker="$WINEPREFIX/.zel-ready-6"

# The interface font (tools/wine_symbol_font.py: the CJK font plus emoji, a
# workaround for Wine's text drawing, for the tests and pictures only). Built
# once into the build folder, so a prefix made again does not rebuild it, and
# again when the script changes.
zel_wine_font="$zel_wine_build/zelwall-yahei.ttf"

zel_wine_build_font() {
  local cjk symbola
  if [ -s "$zel_wine_font" ] && [ "$zel_wine_font" -nt "$zel_wine_tools/wine_symbol_font.py" ]; then
    return 0
  fi
  cjk=/usr/share/fonts/truetype/wqy/wqy-microhei.ttc
  symbola="$(ls /usr/share/fonts/truetype/ancient-scripts/Symbola_hint.ttf \
    /usr/share/fonts/truetype/ancient-scripts/Symbola.ttf 2>/dev/null | head -n 1 || true)"
  [ -f "$cjk" ] && [ -n "$symbola" ] || {
    echo "wine: no $cjk or Symbola (tools/setup.sh installs them)" >&2
    return 1
  }
  /usr/bin/python3 "$zel_wine_tools/wine_symbol_font.py" "$cjk" "$symbola" "$zel_wine_font.part" &&
    mv -f "$zel_wine_font.part" "$zel_wine_font" || {
    rm -f "$zel_wine_font.part"
    echo "wine: building the interface font failed (python3-fonttools missing?)" >&2
    return 1
  }
}

zel_wine_setup() {
  wineboot -i >/dev/null 2>&1 || true
  wineserver -w || true
  [ -f "$WINEPREFIX/system.reg" ] && [ -d "$WINEPREFIX/drive_c/windows" ] || return 1
  # The windows ask for "Microsoft YaHei": map it to our interface font, which
  # Wine reads from the prefix's Fonts folder. Without it (the font could not
  # be built) the CJK font stands in and emoji show as nothing.
  local face="ZelWall YaHei"
  if zel_wine_build_font; then
    cp "$zel_wine_font" "$WINEPREFIX/drive_c/windows/Fonts/zelwall-yahei.ttf" || return 1
  else
    echo "wine: emoji will not show; using WenQuanYi Micro Hei" >&2
    face="WenQuanYi Micro Hei"
  fi
  # A crashing test process ends at once instead of waiting in a debugger.
  cat > "$zel_wine_build/fonts.reg" <<REG
REGEDIT4

[HKEY_CURRENT_USER\Software\Wine\Fonts\Replacements]
"Microsoft YaHei"="$face"

[HKEY_CURRENT_USER\Software\Wine\WineDbg]
"ShowCrashDialog"=dword:00000000

[HKEY_LOCAL_MACHINE\Software\Microsoft\Windows NT\CurrentVersion\AeDebug]
"Debugger"=-
REG
  wine regedit "$zel_wine_build/fonts.reg" >/dev/null 2>&1 || return 1
  wineserver -w || true
  touch "$zel_wine_marker"
}

zel_wine_init() {
  # A prefix made before the font's script last changed is made again.
  if [ -f "$zel_wine_marker" ] && [ "$zel_wine_marker" -nt "$zel_wine_tools/wine_symbol_font.py" ]; then
    zel_wine_managed Y
    return 0
  fi
  # A server left from an earlier run would hold on to a broken prefix.
  wineserver -k >/dev/null 2>&1 || true
  local attempt
  for attempt in 1 2; do
    rm -rf "$WINEPREFIX"
    mkdir -p "$WINEPREFIX"
    zel_wine_setup && zel_wine_managed Y && return 0
    echo "wine: setting up the prefix failed (attempt $attempt)" >&2
    wineserver -k >/dev/null 2>&1 || true
  done
  return 1
}

# Whether Wine hands its windows to a window manager: Y (Wine's default, and
# what every script gets from zel_wine_init) or N. There is no window manager
# on the virtual display, so with Y Wine waits two seconds for a withdrawal
# nobody confirms whenever a window is hidden (every message box, dialog and
# login); with N it draws the window frames itself and does not wait, but a
# click no longer gives a window the keyboard, so runs that type through the
# display (the demo, the installer check) keep Y. The window tests use N.
# Each Wine process reads it as it starts, the desktop process (which holds
# the tray icons) too: set it before zel_wine_keep starts that.
zel_wine_managed() {
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d "$1" /f </dev/null >/dev/null 2>&1
}

# The display scale of the prefix as LogPixels (96 is 100 %); programs
# started afterwards draw at it.
zel_wine_scale() {
  wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f </dev/null >/dev/null 2>&1
}

# Keeps one Wine server (with its desktop and services) up until zel_wine_stop,
# so a program started meanwhile costs about 0.1 s instead of a cold start and
# never races a server that is shutting down. Its output goes nowhere: it must
# not hold the pipe of whoever runs the script.
zel_wine_keep() {
  wineserver -w || true # a server still lingering after an earlier program
  wineserver -p </dev/null >/dev/null 2>&1 || return 1
  wine cmd /c exit 0 </dev/null >/dev/null 2>&1 || true
}

zel_wine_stop() {
  wineserver -k >/dev/null 2>&1 || true
}
