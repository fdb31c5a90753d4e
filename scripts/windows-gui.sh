# The graphical Windows program in scripts/test-windows: vorn-win.exe with
# the Windows layer (and the console program beside it as vorn-con.exe) in
# build/windows-gui, the Windows layer's own tests run by ctest under wine,
# and the driver that works the running program from outside under Xvfb,
# taking pictures of the main window and of two dialogs.  Sourced, not run;
# expects the wine prefix of the run (WINEPREFIX and the rest exported) and
# $deps; $jobs, when set, is the number of parallel jobs.
#   windows_gui   the step; the pictures go to build/windows-gui/screenshots

windows_gui() {
    local gui="$VORN_ROOT/build/windows-gui"
    local screen=(-a -s "-screen 0 1280x1024x24")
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
    local status=0
    (cd "$gui" && xvfb-run "${screen[@]}" ctest --output-on-failure -R '^windows\.') || status=1
    local shots="$gui/screenshots"
    rm -rf "$shots"
    mkdir -p "$shots"
    xvfb-run "${screen[@]}" wine "$gui/vorn_gui_driver.exe" "$(winepath -w "$gui/vorn-win.exe")" \
        "$(winepath -w "$VORN_ROOT/examples/replicase.nex")" "$(winepath -w "$shots")" || status=1
    local pictures=("$shots"/*.bmp)
    [ -f "${pictures[0]}" ] && python3 "$VORN_ROOT/tests/windows/bmp_to_png.py" "${pictures[@]}"
    return $status
}
