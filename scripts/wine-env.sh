# Sourced by the scripts that run the Windows programs: a Wine of their own inside
# build-windows/, quiet and headless.
export WINEPREFIX="$PWD/build-windows/wine"
export WINEDEBUG=-all
# No Mono or Gecko install prompts and no desktop menu entries: console programs need none.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset DISPLAY WAYLAND_DISPLAY
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p build-windows
  if ! wineboot --init > build-windows/wineboot.log 2>&1; then
    cat build-windows/wineboot.log >&2
    exit 1
  fi
fi
