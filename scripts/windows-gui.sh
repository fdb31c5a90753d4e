# The graphical Windows program in scripts/test-windows: vorn-win.exe with
# the Windows layer (and the console program beside it as vorn-con.exe) in
# build/windows-gui, the Windows layer's own tests run by ctest under wine,
# and the driver that works the running program from outside under Xvfb,
# taking pictures of the main window, the dialogs and the tree preview, on
# a desktop that wine draws with the windows' frames.  Sourced, not run;
# expects the wine prefix of the run (WINEPREFIX and the rest exported) and
# $deps; $jobs, when set, is the number of parallel jobs.
#   windows_gui   the step; the pictures go to build/windows-gui/screenshots

# Waits for every process of the prefix to end (a hung one is ended).
windows_gui_settle() {
    timeout 120 wineserver -w >/dev/null 2>&1 || {
        wineserver -k >/dev/null 2>&1
        wineserver -w >/dev/null 2>&1
    }
}

windows_gui() {
    local gui="$VORN_ROOT/build/windows-gui"
    mkdir -p "$gui"
    vorn_ccache_env
    if ! { cmake -S "$VORN_ROOT" -B "$gui" -G Ninja "${VORN_CCACHE_ARGS[@]}" \
            -DCMAKE_TOOLCHAIN_FILE="$VORN_ROOT/cmake/mingw-w64-x86_64.cmake" -DCMAKE_BUILD_TYPE=Release \
            -DCMAKE_CXX_FLAGS_RELEASE="-O1" -DVORN_WINDOWS_DEPS="$deps" -DVORN_GUI=ON \
            -DVORN_WERROR="${VORN_WERROR:-OFF}" &&
           cmake --build "$gui" --target vorn_win win_layer_tests vorn_gui_driver -j "${jobs:-$(nproc)}"; } \
            >"$gui/build.log" 2>&1; then
        cat "$gui/build.log" >&2
        echo "Build of the graphical program failed; the log above is in $gui/build.log" >&2
        return 1
    fi
    # One X server for the whole step, on a display it picks itself (no race
    # with other servers starting at the same time), ended with the step.
    # Between the two programs every process of the prefix ends, so that
    # the driven program starts with a desktop of this server and nothing
    # of the tests still ending.
    local xfd status=0
    xfd=$(mktemp)
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$xfd" 2>"$gui/xvfb.log" &
    local xvfb=$!
    local waited=0
    while [ ! -s "$xfd" ] && kill -0 "$xvfb" 2>/dev/null && [ $waited -lt 600 ]; do
        sleep 0.1
        waited=$((waited + 1))
    done
    if [ ! -s "$xfd" ]; then
        cat "$gui/xvfb.log" >&2
        echo "Xvfb did not start" >&2
        kill "$xvfb" 2>/dev/null
        rm -f "$xfd"
        return 1
    fi
    # Every wine process of the step, winepath's too, sees this display: a
    # wine server started by one without it gives a desktop without a
    # display, where the program that follows can open no window.
    local DISPLAY
    DISPLAY=":$(head -n 1 "$xfd")"
    export DISPLAY
    rm -f "$xfd"
    windows_gui_settle
    (cd "$gui" && ctest --output-on-failure -R '^windows\.') || status=1
    windows_gui_settle
    local shots="$gui/screenshots"
    rm -rf "$shots"
    mkdir -p "$shots"
    # The driven program runs on a desktop of the screen's size that wine
    # draws itself, with the windows' frames, title bars and buttons as
    # Windows draws them (without a window manager, windows on the X
    # server's own screen have none).
    wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Vorn /f >/dev/null 2>&1 &&
        wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Vorn /d 1280x1024 /f >/dev/null 2>&1 ||
        echo "The desktop of the driven program could not be set; its windows have no frames" >&2
    windows_gui_settle
    wine "$gui/vorn_gui_driver.exe" "$(winepath -w "$gui/vorn-win.exe")" \
        "$(winepath -w "$VORN_ROOT/examples/replicase.nex")" "$(winepath -w "$shots")" || status=1
    # The server's processes end before the X server does.
    wineserver -k >/dev/null 2>&1
    wineserver -w >/dev/null 2>&1
    kill "$xvfb" 2>/dev/null
    wait "$xvfb" 2>/dev/null
    local pictures=("$shots"/*.bmp)
    [ -f "${pictures[0]}" ] && python3 "$VORN_ROOT/tests/windows/bmp_to_png.py" "${pictures[@]}"
    return $status
}
