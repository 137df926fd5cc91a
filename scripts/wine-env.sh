# Sourced by the scripts that run the Windows programs: a Wine of their own inside
# build-windows/, quiet and headless, up for as long as the outermost script runs.
export WINEPREFIX="$PWD/build-windows/wine"
export WINEDEBUG=-all
# No Mono or Gecko install prompts and no desktop menu entries: console programs need none.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset DISPLAY WAYLAND_DISPLAY
if [ -z "${BRINDLE_WINE_SESSION:-}" ]; then
  export BRINDLE_WINE_SESSION=1
  # The wineserver and Wine's own services start here, once, with their output in a log:
  # started by a test program they would keep its output open after it ends, and ctest
  # would wait for them seconds after every test.
  mkdir -p "$WINEPREFIX"
  trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
  wineserver -p >/dev/null 2>&1
  boot=""
  [ -f "$WINEPREFIX/system.reg" ] || boot="--init"
  if ! wineboot $boot > "$WINEPREFIX.log" 2>&1; then
    cat "$WINEPREFIX.log" >&2
    exit 1
  fi
fi
