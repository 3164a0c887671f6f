#!/usr/bin/env bash
# Builds the packages and uses them as a host developer would: from what they hold alone.
#
#   scripts/test_packages.sh [linux] [windows] [windows32] [msi]     by default Linux and 64-bit Windows
#
# The build folders of the presets are used as they are; see scripts/package.sh.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
root=$PWD

[ $# -gt 0 ] || set -- linux windows
work=$(mktemp -d)
server=
cleanup() {
    [ -z "$server" ] || kill "$server" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# Neither the machine's configuration nor a library of another place takes part.
export XDG_CONFIG_HOME=$work/config
unset LD_LIBRARY_PATH CMAKE_PREFIX_PATH QEL_TRACE_DIR http_proxy HTTP_PROXY

say() { printf '== %s\n' "$*"; }

fail() {
    printf 'FAILED: %s\n' "$*" >&2
    exit 1
}

# expect STATUS TEXT COMMAND...: the command ends with that status, and what it prints holds the text.
expect() {
    local wanted=$1 text=$2 status=0
    shift 2
    "$@" >"$work/output" 2>&1 || status=$?
    tr -d '\r' <"$work/output" >"$work/plain"
    cat "$work/plain"
    [ "$status" -eq "$wanted" ] || fail "status $status instead of $wanted: $*"
    grep -qF -- "$text" "$work/plain" || fail "no '$text' from: $*"
}

# Publishes one file; its address is $url from here on.
start_server() {
    mkdir -p "$work/published"
    printf '<landscape/>\n' >"$work/published/landscape.xml"
    : >"$work/server.log" # here, as the process below empties it in its own time
    python3 -u -m http.server 0 --bind 127.0.0.1 --directory "$work/published" >"$work/server.log" 2>&1 &
    server=$!
    local port=
    for _ in $(seq 100); do
        port=$(sed -n 's/.* port \([0-9][0-9]*\) .*/\1/p' "$work/server.log")
        [ -z "$port" ] || break
        sleep 0.1
    done
    [ -n "$port" ] || fail "the web server does not start"
    url=http://127.0.0.1:$port/landscape.xml
}

stop_server() {
    kill "$server"
    wait "$server" 2>/dev/null || true
    server=
}

# build_host SOURCE BUILD PREFIX ARGUMENT...: configures with the package below PREFIX and no other.
build_host() {
    local source=$1 build=$2 prefix=$3
    shift 3
    cmake -G Ninja -S "$source" -B "$build" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_BUILD_TYPE=Release \
        --warn-uninitialized -Werror=dev "$@" >"$work/configure.log" 2>&1 || {
        cat "$work/configure.log"
        fail "configuring $source"
    }
    cmake --build "$build"
    grep "^qelfilecache_DIR:PATH=$prefix/" "$build/CMakeCache.txt" || fail "$source took another package"
}

# life PROGRAM... : a host's request while the server runs, and while it is down.
life() {
    local cache=$work/cache-$RANDOM
    mkdir "$cache"
    start_server
    expect 0 "The file is up to date." "$@" "$PATH_PREFIX$cache" "$url"
    expect 0 "Size: " "$@" "$PATH_PREFIX$cache" "$url"
    stop_server
    expect 0 "This is the last copy" "$@" "$PATH_PREFIX$cache" "$url"
    expect 1 "There is no such file." "$@" "$PATH_PREFIX$cache" "$PATH_PREFIX/no/such/file"
}

# failures PROGRAM... : what a host says of requests that fail in their own ways one after the other.
failures() {
    local cache=$work/cache-$RANDOM
    mkdir "$cache"
    start_server
    expect 1 "The server 127.0.0.1 (port 1) cannot be connected to" "$@" "$cache" http://u:secret@127.0.0.1:1/x "$url.missing" "$url"
    [ "$(grep -c '^The server ' "$work/plain")" -eq 2 ] || fail "the text of another failure is shown"
    grep -q 'status 404' "$work/plain" || fail "the status is not named"
    ! grep -q secret "$work/plain" || fail "a password is shown"
    [ "$(grep -c '^Codes .* HTTP 2,' "$work/plain")" -eq 2 ] || fail "the codes of another request are shown"
    grep -qx "The file is up to date." "$work/plain" || fail "the file after the failures is not served"

    # An administrator may write everywhere.
    local reader=()
    if [ "$(id -u)" -eq 0 ]; then
        reader=(setpriv --reuid=65534 --regid=65534 --clear-groups)
        chmod 711 "$work"
    fi
    local closed=$work/closed-$RANDOM
    mkdir -m 555 "$closed"
    local known
    known=$(grep -c '"GET ' "$work/server.log")
    expect 1 "The copy cannot be opened: $closed/" "${reader[@]}" "$@" "$closed" "$url"
    ! grep -q "up to date" "$work/plain" || fail "a copy that is not there is called up to date"
    [ "$(grep -c '"GET ' "$work/server.log")" -eq $((known + 2)) ] || fail "a copy that is not there is not requested again"
    expect 2 "There is no cache directory $cache/none." "$@" "$cache/none" "$url"
    echo damaged >"$cache/qelfilecache_Metadata.txt"
    expect 0 "The list of copies in $cache is damaged." "$@" "$cache" "$url"
    (cd "$work" && expect 0 "Copy: $cache/" "$@" "./${cache##*/}" "$url")
    stop_server
}

# headers_stand_alone COMPILER C_COMPILER INCLUDE: each public header compiles by itself.
headers_stand_alone() {
    local header
    (cd "$3" && find . -name '*.h') | sed 's|^\./||' | sort >"$work/headers"
    [ "$(wc -l <"$work/headers")" -ge 9 ] || fail "headers are missing"
    while read -r header; do
        echo "#include <$header>"
        echo "#include <$header>" | "$1" -std=c++17 -Wall -Wextra -Werror -fsyntax-only -I "$3" -x c++ -
    done <"$work/headers"
    printf '#include <%s>\n' filecache/Export.h util/http/Cert_Error_Handling.h | # as hosts of 1.0 do
        "$1" -std=c++17 -Wall -Wextra -Werror -fsyntax-only -I "$3" -x c++ -
    echo "#include <filecache/c/qelfilecache_c.h>" | "$2" -std=c89 -pedantic-errors -Wall -Werror -fsyntax-only -I "$3" -x c -
}

# has_notices FILE: it names those whose work is compiled in.
has_notices() {
    local holder
    for holder in 'Jonathan Ong' 'Douglas Christopher Wilson' 'University of Cincinnati' 'Niels Lohmann' 'Brodie Thiesfield' \
        'The above copyright notice and this permission notice shall be included'; do
        grep -qF "$holder" "$1" || fail "no '$holder' in $1"
    done
}

test_linux() {
    say "lintian"
    lintian --allow-root --fail-on error,warning build/packages/*.deb

    say "contents"
    local package staged=$work/staged
    for package in build/packages/*.deb; do dpkg-deb --extract "$package" "$staged"; done
    mv "$staged" "$work/moved" # an installation finds its parts wherever it lies
    local usr=$work/moved/usr library
    library=$(find "$usr/lib" -name 'libqelfilecache.so.1')
    [ -f "$library" ] || fail "no library"
    for file in share/man/man1/qelfilecache.1.gz share/doc/qelfilecache/CHANGELOG.md share/bash-completion/completions/qelfilecache share/doc/qelfilecache/README.md \
        share/doc/qelfilecache/docs/configuration.md share/doc/qelfilecache/examples/host/main.cpp; do
        [ -f "$usr/$file" ] || fail "no $file"
    done
    dpkg-deb --field build/packages/libqelfilecache1_*.deb Depends | tee "$work/depends"
    grep -q 'libcurl4' "$work/depends" || fail "the library does not depend on what it loads"
    dpkg-deb --info build/packages/libqelfilecache1_*.deb shlibs | grep -x 'libqelfilecache 1 libqelfilecache1 (>= .*)'
    dpkg-deb --info build/packages/libqelfilecache1_*.deb triggers | grep -x 'activate-noawait ldconfig'
    dpkg-deb --field build/packages/libqelfilecache1_*.deb Recommends | grep -w libsmbclient
    ! grep -w libsmbclient "$work/depends" || fail "the library does not go without shares"
    for package in libqelfilecache1 libqelfilecache-dev qelfilecache; do
        has_notices "$usr/share/doc/$package/copyright"
    done
    headers_stand_alone g++ gcc "$usr/include/qelfilecache"

    say "the library without the program"
    cmake -G Ninja -S . -B "$work/alone" -DQEL_BUILD_TOOL=OFF -DQEL_BUILD_TESTS=OFF >/dev/null
    ninja -n -C "$work/alone" >"$work/steps"
    grep -q 'libqelfilecache.so' "$work/steps" || fail "the library is not built"
    ! grep -q 'tools/' "$work/steps" || fail "the program is built"
    ! grep -E 'QEL_(CLI11|JSON)_DIR' "$work/alone/CMakeCache.txt" || fail "the library needs what only the program uses"

    say "example hosts, with the CMake package"
    PATH_PREFIX=
    mkdir "$work/newer"
    printf 'cmake_minimum_required(VERSION 3.21)\nproject(newer LANGUAGES CXX)\nfind_package(qelfilecache 2.0 REQUIRED)\n' \
        >"$work/newer/CMakeLists.txt"
    build_host "$usr/share/doc/qelfilecache/examples/host" "$work/host" "$usr"
    build_host "$usr/share/doc/qelfilecache/examples/host_c" "$work/host_c" "$usr"
    ! cmake -G Ninja -S "$work/newer" -B "$work/newer/build" -DCMAKE_PREFIX_PATH="$usr" >"$work/configure.log" 2>&1 ||
        fail "a host of another interface version takes this package"
    grep -F 'version: 1.' "$work/configure.log"
    ldd "$work/host/example_host" | grep -F "$work/moved" || fail "the host loads another library"
    life "$work/host/example_host"
    life "$work/host_c/example_host_c"
    failures "$work/host/example_host"
    failures "$work/host_c/example_host_c"

    say "example host, with pkg-config"
    local flags
    flags=$(PKG_CONFIG_PATH=$(dirname "$library")/pkgconfig pkg-config --cflags --libs qelfilecache)
    # shellcheck disable=SC2086 # a list of options
    g++ -std=c++17 "$usr/share/doc/qelfilecache/examples/host/main.cpp" $flags -o "$work/pkg_host"
    export LD_LIBRARY_PATH
    LD_LIBRARY_PATH=$(dirname "$library")
    life "$work/pkg_host"

    say "program"
    expect 0 "qelfilecache $(dpkg-deb --field build/packages/qelfilecache_*.deb Version)" "$usr/bin/qelfilecache" --version
    start_server
    expect 0 "$work/tool-cache/" "$usr/bin/qelfilecache" --cache-dir "$(mkdir "$work/tool-cache" && echo "$work/tool-cache")" get "$url"
    stop_server
    ! readelf -d "$usr/bin/qelfilecache" "$library" | grep -E 'RPATH|RUNPATH' || fail "a search path of the build is left"

    say "share agent"
    local share='\\127.0.0.1\no-such-share\file'
    "$usr/bin/qelfilecache" --cache-dir "$work/tool-cache" get "$share" >"$work/with-agent" 2>&1 || true
    rm "$usr/libexec/qel/qel_share_agent"
    "$usr/bin/qelfilecache" --cache-dir "$work/tool-cache" get "$share" >"$work/without-agent" 2>&1 || true
    cat "$work/with-agent" "$work/without-agent"
    grep -q qel_share_agent "$work/without-agent" || fail "a missing agent is not noticed"
    ! grep -q qel_share_agent "$work/with-agent" || fail "the agent beside the library is not found"
    unset LD_LIBRARY_PATH
}

test_windows() { test_archive 64 x86_64 mingw-w64.cmake wine-runner.sh; }
test_windows32() { test_archive 32 i686 mingw-w64-32.cmake wine32-runner.sh; }

# test_archive BITS MACHINE TOOL_CHAIN RUNNER
test_archive() {
    local toolchain=-DCMAKE_TOOLCHAIN_FILE=$root/cmake/$3 wine=$root/cmake/$4 compiler=$2-w64-mingw32
    say "contents"
    python3 -m zipfile -e "build/packages/qelfilecache-"*"-win$1.zip" "$work/unpacked"
    local prefix
    prefix=$(echo "$work"/unpacked/qelfilecache-*-win"$1")
    for file in bin/qelfilecache.dll bin/qelfilecache.exe lib/libqelfilecache.dll.a share/doc/qelfilecache/README.md \
        PolicyDefinitions/qel.admx PolicyDefinitions/en-US/qel.adml share/qelfilecache/qelfilecache.ps1; do
        [ -f "$prefix/$file" ] || fail "no $file"
    done
    has_notices "$prefix/share/doc/qelfilecache/copyright"
    grep -q 'mingw-w64 project' "$prefix/share/doc/qelfilecache/copyright.mingw-w64" || fail "no notice of MinGW-w64"
    headers_stand_alone "$compiler-g++-posix" "$compiler-gcc-posix" "$prefix/include/qelfilecache"

    # The prefix is that of all tests: what one that was killed has configured does not count here.
    "$wine" reg delete 'HKCU\Software\QEL' /f >/dev/null 2>&1 || true

    say "example hosts, with the CMake package, under Wine"
    PATH_PREFIX=Z:
    build_host "$prefix/share/doc/qelfilecache/examples/host" "$work/host.windows" "$prefix" "$toolchain"
    build_host "$prefix/share/doc/qelfilecache/examples/host_c" "$work/host_c.windows" "$prefix" "$toolchain"
    life "$wine" "$work/host.windows/example_host.exe"
    life "$wine" "$work/host_c.windows/example_host_c.exe"

    say "example host in C, with an import library of its own"
    mkdir "$work/own"
    "$compiler-dlltool" -d "$prefix/lib/qelfilecache_c.def" -l "$work/own/c.lib"
    "$compiler-gcc-posix" -I "$prefix/include/qelfilecache" "$prefix/share/doc/qelfilecache/examples/host_c/main.c" \
        "$work/own/c.lib" -lole32 -o "$work/own/host.exe"
    cp "$prefix/bin/qelfilecache.dll" "$work/own/"
    expect 1 "There is no such file." "$wine" "$work/own/host.exe" "Z:$work/own" "Z:/no/such/file"

    say "program, under Wine"
    expect 0 "qelfilecache" "$wine" "$prefix/bin/qelfilecache.exe" --version
    rm -r "$work/own" "$work"/host*.windows "$work/unpacked"
}

# The installer, in a Wine of its own.
test_msi() {
    export QEL_WINE_PREFIX=$work/wine
    local wine=$root/cmake/wine-runner.sh version programs
    local environment='HKLM\System\CurrentControlSet\Control\Session Manager\Environment'
    programs=$work/wine/drive_c/"Program Files"/"QEL File Cache"
    version=$(basename build/packages/qelfilecache-*-win64.msi)
    [ "$(msiinfo export "build/packages/$version" File | grep -cE 'qelfilecache\.(dll|exe).*[0-9]+(\.[0-9]+){3}')" = 2 ] ||
        fail "the files have no versions"
    mv build/packages/"$version" "$work/new.msi"
    QEL_MSI_VERSION=0.9.0 scripts/package.sh msi >/dev/null
    mv build/packages/qelfilecache-0.9.0-win64.msi "$work/old.msi"
    scripts/package.sh msi >/dev/null
    # Wine leaves the separator of an entry that it removes.
    entries() { "$wine" reg query "$environment" /v PATH | sed -n 's/.*REG_EXPAND_SZ *//p' | tr ';' '\n' | tr -d '\r' | sed '/^$/d'; }
    installed() { "$wine" reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s | tr -d '\r' | grep -A 30 -F 'QEL File Cache' || true; }

    say "quiet installation of an older version, of this one over it, and of another package of this version"
    entries >"$work/path-before"
    local package
    for package in "$work/old.msi" "$work/new.msi" "$root/build/packages/$version"; do
        cp "$package" "$work/package.msi"
        "$wine" msiexec /i "Z:$work/package.msi" /qn || fail "msiexec /i ends with $?"
        [ -f "$programs/bin/qelfilecache.exe" ] || fail "no program"
        [ "$(entries | grep -cxF 'C:\Program Files\QEL File Cache\bin\')" = 1 ] || fail "not one entry of the PATH"
        # What cmd prints, as it may stumble over its own end in Wine.
        [ "$package" != "$work/old.msi" ] || grep '^qelfilecache ' <("$wine" cmd /c qelfilecache --version) ||
            fail "no program along the PATH"
    done
    installed >"$work/installed"
    cat "$work/installed"
    [ "$(grep -c 'DisplayName.*QEL File Cache' "$work/installed")" -eq 1 ] || fail "not one version is installed"
    ! grep -F 0.9.0 "$work/installed" || fail "the older version is installed"
    for file in PolicyDefinitions/en-US/qel.adml qelfilecache.ps1 doc/copyright; do
        [ -f "$programs/$file" ] || fail "no $file"
    done

    say "an older version over this one"
    "$wine" msiexec /i "Z:$work/old.msi" /qn && fail "the older version can be installed"

    say "quiet removal"
    "$wine" msiexec /x "Z:$work/package.msi" /qn || fail "msiexec /x ends with $?"
    [ ! -e "$programs" ] || fail "files are left: $(find "$programs")"
    entries | diff "$work/path-before" - || fail "the PATH is not what it was"
    [ -z "$(installed)" ] || fail "it still counts as installed"
}

for platform in "$@"; do
    say "packages for $platform"
    scripts/package.sh "$platform" >"$work/package.log" 2>&1 || {
        cat "$work/package.log"
        fail "scripts/package.sh $platform"
    }
    "test_$platform"
done
say "all well"
