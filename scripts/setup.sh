# Shared by scripts/vorn, scripts/install and scripts/test: install what is
# missing, then configure and build one build tree.  Sourced, not run.
#   vorn_setup BUILD_DIR [cmake options...]          always checks and configures
#   vorn_build_current BUILD_DIR [cmake options...]  configures only when needed
# Build output goes to BUILD_DIR/build.log and is shown only on failure.

VORN_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# The third line from the end: cairo and pango, on which the headless
# platform of the graphical layer draws, and the font of its reference
# images; the next-to-last line: GNUstep and the X server its tests run under
# (the Mac layer's Cocoa parts); the last line: the outside tree programs the
# external-run commands start (and their tests run).
VORN_PACKAGES=(cmake ninja-build g++ ccache pkg-config python3 libgtest-dev googletest libbenchmark-dev
               liblapack-dev libopenblas-dev liblbfgsb-dev libcminpack-dev libedit-dev libcurl4-openssl-dev python3-dev
               clang libclang-rt-14-dev clang-format
               libcairo2-dev libpango1.0-dev fonts-dejavu-core
               gnustep-devel libgnustep-gui-dev gobjc++ xvfb xauth
               raxml garli fasttree)

# vorn_install_packages [PACKAGE...]: the packages named, by default VORN_PACKAGES.
vorn_install_packages() {
    local missing=()
    local p
    local wanted=("$@")
    [ $# -eq 0 ] && wanted=("${VORN_PACKAGES[@]}")
    for p in "${wanted[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    echo "Installing missing packages: ${missing[*]}" >&2
    if ! $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y "${missing[@]}" >/tmp/vorn-apt.log 2>&1; then
        $sudo apt-get update >>/tmp/vorn-apt.log 2>&1
        if ! $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y "${missing[@]}" >>/tmp/vorn-apt.log 2>&1; then
            cat /tmp/vorn-apt.log >&2
            echo "Could not install the packages above." >&2
            return 1
        fi
    fi
}

# Compile through ccache when it is there: a rebuild on the same machine (CI
# after a session, another checkout of the tree) recompiles only what changed.
# Paths under the checkout are hashed relative to it, so two checkouts share
# their objects.
VORN_CCACHE_ARGS=()
vorn_ccache_env() {
    command -v ccache >/dev/null || return 0
    export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$VORN_ROOT}
    export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
    export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-20G}
    VORN_CCACHE_ARGS=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
}

vorn_setup() {
    local dir=$1
    shift
    vorn_install_packages || return 1
    mkdir -p "$dir"
    # Embed the system's Python (python3-dev), not another interpreter that
    # happens to come first on PATH.
    local python=()
    [ -x /usr/bin/python3 ] && python=(-DPython3_EXECUTABLE=/usr/bin/python3)
    vorn_ccache_env
    if ! { cmake -S "$VORN_ROOT" -B "$dir" -G Ninja "${python[@]}" "${VORN_CCACHE_ARGS[@]}" "$@" && cmake --build "$dir"; } >"$dir/build.log" 2>&1; then
        cat "$dir/build.log" >&2
        echo "Build failed; the log above is in $dir/build.log" >&2
        return 1
    fi
}

# True when BUILD_DIR was configured and no CMake file changed since.
vorn_configured() {
    local dir=$1 f
    [ -f "$dir/build.ninja" ] && [ -f "$dir/CMakeCache.txt" ] || return 1
    for f in "$VORN_ROOT"/CMakeLists.txt "$VORN_ROOT"/*/CMakeLists.txt "$VORN_ROOT"/cmake/*.cmake; do
        [ -e "$f" ] && [ "$f" -nt "$dir/build.ninja" ] && return 1
    done
    return 0
}

# The launcher's path: on a configured tree one call of the build tool
# decides what to rebuild (nothing, usually); otherwise the full set-up.
vorn_build_current() {
    local dir=$1
    if vorn_configured "$dir" && command -v ninja >/dev/null; then
        vorn_ccache_env
        if ninja -C "$dir" vorn >"$dir/build.log" 2>&1; then
            return 0
        fi
        cat "$dir/build.log" >&2
        echo "Build failed; the log above is in $dir/build.log" >&2
        return 1
    fi
    vorn_setup "$@"
}
