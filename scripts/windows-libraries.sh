# The libraries the engine links, cross-built for 64-bit Windows from
# Debian's own source packages (Debian ships them for Linux only): reference
# LAPACK and BLAS (lapack, double precision only), the L-BFGS-B solver
# (lbfgsb) and MINPACK (cminpack), all static.  Sourced by
# scripts/test-windows, not run.
#   vorn_windows_libraries PREFIX   builds into PREFIX/lib and PREFIX/include
# A second call finds PREFIX/.built and does nothing.

VORN_WINDOWS_LIBRARIES_VERSION=1
VORN_MINGW=x86_64-w64-mingw32

# A deb-src entry for every Debian archive that apt already reads, so that
# `apt-get source` finds the packages of the same release.
vorn_deb_src() {
    local list=/etc/apt/sources.list.d/vorn-deb-src.sources
    apt-get source --print-uris lapack >/dev/null 2>&1 && return 0
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    if [ ! -f "$list" ]; then
        local f
        {
            for f in /etc/apt/sources.list.d/*.sources; do
                [ -f "$f" ] || continue
                # deb822 stanzas: the Debian ones, as deb-src.
                awk 'BEGIN { RS = ""; ORS = "\n\n" }
                     /URIs:[^\n]*debian/ && /Types:[^\n]*deb/ {
                         sub(/Types:[^\n]*/, "Types: deb-src"); print }' "$f"
            done
            for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
                [ -f "$f" ] || continue
                # One-line entries, written as a stanza each.
                awk '$1 == "deb" && $0 ~ /debian/ {
                         i = 2; opts = "";
                         if ($2 ~ /^\[/) { while ($i !~ /\]$/) { opts = opts " " $i; i++ } opts = opts " " $i; i++ }
                         printf "Types: deb-src\nURIs: %s\nSuites: %s\nComponents:", $i, $(i + 1);
                         for (j = i + 2; j <= NF; j++) printf " %s", $j;
                         printf "\n";
                         if (opts ~ /signed-by=/) { match(opts, /signed-by=[^] ]*/); printf "Signed-By: %s\n", substr(opts, RSTART + 10, RLENGTH - 10) }
                         printf "\n" }' "$f"
            done
        } | $sudo tee "$list" >/dev/null
    fi
    $sudo apt-get update >/tmp/vorn-apt-src.log 2>&1 || { cat /tmp/vorn-apt-src.log >&2; return 1; }
}

# Fetches and unpacks source package NAME into DIR; prints the folder.
vorn_fetch_source() {
    local name=$1 dir=$2
    mkdir -p "$dir"
    local found
    found=$(find "$dir" -maxdepth 1 -mindepth 1 -type d -name "$name-*" | head -1)
    if [ -z "$found" ]; then
        if ! (cd "$dir" && apt-get source "$name" >"$dir/$name.log" 2>&1); then
            # A mirror that lacks the Debian part (the packaging) still gives
            # the upstream tarball, which is all a static build needs.
            local orig
            orig=$(find "$dir" -maxdepth 1 -name "${name}_*.orig.tar.*" | head -1)
            [ -n "$orig" ] && tar -C "$dir" -xf "$orig" >>"$dir/$name.log" 2>&1 ||
                { cat "$dir/$name.log" >&2; return 1; }
        fi
        found=$(find "$dir" -maxdepth 1 -mindepth 1 -type d -name "$name-*" | head -1)
    fi
    [ -n "$found" ] || return 1
    echo "$found"
}

vorn_windows_libraries() {
    local prefix=$1
    local stamp=$prefix/.built
    [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$VORN_WINDOWS_LIBRARIES_VERSION" ] && return 0
    local src=$prefix/src log=$prefix/build.log
    mkdir -p "$prefix/lib" "$prefix/include" "$src"
    vorn_deb_src || return 1
    local toolchain=$VORN_ROOT/cmake/mingw-w64-x86_64.cmake
    local jobs=${VORN_JOBS:-$(nproc)}
    local lapack lbfgsb cminpack
    lapack=$(vorn_fetch_source lapack "$src") && lbfgsb=$(vorn_fetch_source lbfgsb "$src") &&
        cminpack=$(vorn_fetch_source cminpack "$src") || return 1
    echo "Cross-building LAPACK, BLAS, L-BFGS-B and MINPACK for Windows into $prefix" >&2
    {
        # Reference LAPACK and BLAS, double precision only (the engine calls
        # nothing else), as static libraries.
        cmake -S "$lapack" -B "$prefix/build-lapack" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
            -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF \
            -DBUILD_SINGLE=OFF -DBUILD_DOUBLE=ON -DBUILD_COMPLEX=OFF -DBUILD_COMPLEX16=OFF \
            -DCBLAS=OFF -DLAPACKE=OFF -DBUILD_TESTING=OFF -DTEST_FORTRAN_COMPILER=OFF -DCMAKE_Fortran_FLAGS="-O2 -frecursive" &&
            cmake --build "$prefix/build-lapack" -j "$jobs" &&
            cmake --install "$prefix/build-lapack" &&
            # L-BFGS-B: the Fortran sources of the solver.
            rm -rf "$prefix/build-lbfgsb" && mkdir -p "$prefix/build-lbfgsb" &&
            (cd "$prefix/build-lbfgsb" &&
                for f in lbfgsb.f timer.f; do
                    $VORN_MINGW-gfortran-posix -O2 -c "$lbfgsb/$f" -o "${f%.f}.o" || exit 1
                done &&
                $VORN_MINGW-ar rcs "$prefix/lib/liblbfgsb.a" ./*.o) &&
            # MINPACK in C, double precision.
            cmake -S "$cminpack" -B "$prefix/build-cminpack" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
                -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF \
                -DBUILD_EXAMPLES=OFF -DUSE_BLAS=OFF &&
            cmake --build "$prefix/build-cminpack" -j "$jobs" --target cminpack &&
            cmake --install "$prefix/build-cminpack"
    } >"$log" 2>&1 || {
        tail -50 "$log" >&2
        echo "Building the Windows libraries failed; the log is in $log" >&2
        return 1
    }
    echo "$VORN_WINDOWS_LIBRARIES_VERSION" >"$stamp"
}
