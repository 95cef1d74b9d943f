#!/usr/bin/env bash
# Builds the 64-bit Windows program on this Debian machine: installs the
# MinGW-w64 cross compiler and Wine, cross-builds the libraries from Debian's
# source packages (and DevIL from its release tarball) into a cache outside
# the repository, builds build-win64/vorlix.exe, packs dist/vorlix-win64.zip
# (the program, its data, README-Windows.txt, the licences, and the sources
# the LGPL asks for) and runs the Windows tests under Wine.
#
#   bash scripts/windows.sh [--no-tests]
#
# VORLIX_WIN_CACHE     cache folder (default ~/.cache/vorlix-win64); its
#                      library builds are keyed by every source's version and
#                      reused when present
# VORLIX_DEVIL_TARBALL DevIL 1.8.0's release source (default
#                      ../shared/third-party/devil-1.8.0-src.tar.gz)
# VORLIX_LINUX_BUILD   the Linux build folder whose vorlix-data makes the
#                      zip's data and whose vorlix the tests compare with
#                      (default build/; made when missing)
# VORLIX_NICE          niceness of the heavy steps (default 15, for builds by
#                      hand beside other work; CI runs them at 0 like the
#                      rest of its run)
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"

run_tests=1
for arg in "$@"; do
  case "$arg" in
    --no-tests) run_tests=0 ;;
    *) echo "usage: windows.sh [--no-tests]" >&2; exit 2 ;;
  esac
done

cache="${VORLIX_WIN_CACHE:-$HOME/.cache/vorlix-win64}"
devil_tarball="${VORLIX_DEVIL_TARBALL:-$root/../shared/third-party/devil-1.8.0-src.tar.gz}"
linux_build="$(realpath -m "${VORLIX_LINUX_BUILD:-$root/build}")"
host=x86_64-w64-mingw32
toolchain="$root/cmake/mingw-w64.cmake"
# Other builders share these cores: every heavy step runs at low priority.
low="nice -n ${VORLIX_NICE:-15}"
jobs="$(nproc)"
# Bump when the prefix's layout changes: every library is built again.
recipe=1
# Bump one library's number when its recipe below changes what it makes:
# only that library is built again.
declare -A step_recipe=([libsdl2]=3)

die() { echo "windows.sh: $*" >&2; exit 1; }
say() { echo "windows.sh: $*"; }
stamp() { date +%s; }
started="$(stamp)"

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive

# --- tools -----------------------------------------------------------------

# The one source no archive serves: looked for before anything is installed
# or fetched.
check_devil_tarball() {
  [ -f "$devil_tarball" ] || die "DevIL's source is missing: $devil_tarball
  (set VORLIX_DEVIL_TARBALL to DevIL 1.8.0's release tarball, devil-1.8.0-src.tar.gz)"
}

install_tools() {
  # wine puts `wine` on the PATH, as the Windows README's command line uses.
  local want=(g++-mingw-w64-x86-64-posix wine64 wine dpkg-dev cmake ninja-build make pkg-config
              zip unzip xvfb xauth xdotool x11-utils xfonts-base ca-certificates)
  local missing=()
  for p in "${want[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if [ "${#missing[@]}" -gt 0 ]; then
    say "installing ${missing[*]}"
    $SUDO apt-get update -qq
    $SUDO apt-get install -y --no-install-recommends "${missing[@]}" >/dev/null \
      || die "could not install ${missing[*]}"
  fi
  command -v "$host-g++-posix" >/dev/null || die "the cross compiler $host-g++-posix is missing"
  [ -x /usr/lib/wine/wine64 ] || die "Wine's launcher /usr/lib/wine/wine64 is missing"
  command -v wine >/dev/null || die "wine is not on the PATH (Debian's wine package)"
}

# apt-get source needs a deb-src entry for the archive the binaries come from.
add_deb_src() {
  if apt-get source --print-uris zlib 2>/dev/null | grep -q "\.dsc"; then
    return
  fi
  say "adding deb-src entries for the archive in use"
  local list=/etc/apt/sources.list.d/vorlix-deb-src
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    sed -e 's/^Types:.*/Types: deb-src/' /etc/apt/sources.list.d/debian.sources \
      | $SUDO tee "$list.sources" >/dev/null
  elif [ -f /etc/apt/sources.list ]; then
    grep -E '^deb ' /etc/apt/sources.list | sed -e 's/^deb /deb-src /' | $SUDO tee "$list.list" >/dev/null
  else
    die "no apt source list found to derive a deb-src entry from"
  fi
  $SUDO apt-get update -qq
  apt-get source --print-uris zlib 2>/dev/null | grep -q "\.dsc" \
    || die "apt-get source still finds no source packages"
}

# --- sources ---------------------------------------------------------------


# Fetches and unpacks one version of a source package into
# $cache/src/NAME-VERSION (once). With "orig", only the upstream tarball is
# used (the archive may lack the Debian part). Fails when it cannot be had.
fetch_version() {
  local pkg="$1" version="$2" mode="$3" dir="$4"
  local dl="$dir.download"
  rm -rf "$dl" "$dir"; mkdir -p "$dl"
  ( cd "$dl" && apt-get source --download-only "$pkg=$version" >download.log 2>&1 ) || true
  if [ "$mode" = orig ]; then
    local tarball
    tarball="$(ls "$dl"/*.orig.tar.* 2>/dev/null | head -n 1 || true)"
    [ -n "$tarball" ] || return 1
    mkdir -p "$dir"
    tar -xf "$tarball" -C "$dir" --strip-components=1
  else
    local dsc
    dsc="$(ls "$dl"/*.dsc 2>/dev/null | head -n 1 || true)"
    [ -n "$dsc" ] && dpkg-source --no-check -x "$dsc" "$dir" >/dev/null 2>&1 || return 1
  fi
  touch "$dir/.unpacked"
  rm -rf "$dl"
  # dpkg-source leaves the upstream tarball beside the unpacked tree.
  rm -f "$cache/src/"*.orig.tar.*
}

# Picks the newest version of a source package that is unpacked already or
# can be fetched (an archive may list a version whose files it lacks; such a
# version is remembered and not tried again). Sets src[PKG] and version[PKG].
fetch_src() {
  local pkg="$1" mode="${2:-whole}" v dir
  local candidates
  candidates="$(apt-cache showsrc "$pkg" 2>/dev/null | sed -n -e 's/^Version: //p' | sort -u -V -r)"
  [ -n "$candidates" ] || die "apt finds no source package $pkg"
  for v in $candidates; do
    dir="$cache/src/$pkg-${v//:/_}"
    [ -f "$dir.unavailable" ] && continue
    if [ -f "$dir/.unpacked" ] || { say "fetching the source of $pkg $v"; fetch_version "$pkg" "$v" "$mode" "$dir"; }; then
      src[$pkg]="$dir"; version[$pkg]="$v"
      return
    fi
    rm -rf "$dir" "$dir.download"; touch "$dir.unavailable"
  done
  die "could not fetch any version of the source package $pkg ($(echo $candidates))"
}

# Source packages, in build order (a library comes after those it uses).
packages=(zlib libpng1.6 libjpeg-turbo libogg libvorbis libsdl2 glfw3 glew lib3ds googletest)

resolve_versions() {
  declare -gA version src
  mkdir -p "$cache/src"
  for p in "${packages[@]}"; do
    if [ "$p" = lib3ds ]; then fetch_src "$p" orig; else fetch_src "$p"; fi
  done
  devil_sum="$(sha256sum "$devil_tarball" | cut -c1-16)"
  local compiler key
  compiler="$("$host-g++-posix" -dumpfullversion)"
  key="$( { for p in "${packages[@]}"; do echo "$p ${version[$p]}"; done
            echo "devil $devil_sum"; echo "gcc $compiler"; echo "recipe $recipe"; } | sha256sum | cut -c1-12)"
  prefix="$cache/win64-$key"
}

# --- libraries -------------------------------------------------------------

CC="$host-gcc-posix"
CXX="$host-g++-posix"
AR="$host-ar"

# A step is done once per prefix; an interrupted one starts again.
done_step() {
  [ -f "$prefix/.done/$1" ] || return 1
  local made; made="$(cat "$prefix/.done/$1")"
  [ "${made:-1}" = "${step_recipe[$1]:-1}" ]
}
mark_step() { mkdir -p "$prefix/.done"; echo "${step_recipe[$1]:-1}" >"$prefix/.done/$1"; }

# Fresh build folder for one library.
work_dir() {
  local dir="$cache/build/$1"
  rm -rf "$dir" "$dir.log"; mkdir -p "$dir"
  echo "$dir"
}

# Configures, builds and installs a CMake project into the prefix, static.
cmake_lib() {
  local name="$1" source="$2"; shift 2
  local build
  build="$(work_dir "$name")"
  $low cmake -S "$source" -B "$build" -G Ninja -Wno-dev \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DVORLIX_WIN64_PREFIX="$prefix" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix" \
    -DBUILD_SHARED_LIBS=OFF "$@" >"$build.log" 2>&1 || die "$name: configure failed (see $build.log)"
  $low cmake --build "$build" -j"$jobs" >>"$build.log" 2>&1 || die "$name: build failed (see $build.log)"
  cmake --install "$build" >>"$build.log" 2>&1 || die "$name: install failed (see $build.log)"
  rm -rf "$build"
}

# Compiles every listed source into one static library in the prefix, a
# few files at a time.
archive_lib() {
  local name="$1" lib="$2" compiler="$3" flags="$4"; shift 4
  local build f objs=() running=0
  build="$(work_dir "$name")"
  for f in "$@"; do
    local obj="$build/$(basename "$f").o"
    # shellcheck disable=SC2086
    $low "$compiler" $flags -c "$f" -o "$obj" >>"$build.log" 2>&1 &
    objs+=("$obj")
    running=$((running + 1))
    if [ "$running" -ge "$jobs" ]; then
      wait -n || die "$name: a source failed to compile (see $build.log)"
      running=$((running - 1))
    fi
  done
  while [ "$running" -gt 0 ]; do
    wait -n || die "$name: a source failed to compile (see $build.log)"
    running=$((running - 1))
  done
  mkdir -p "$prefix/lib"
  rm -f "$prefix/lib/$lib"
  "$AR" rcs "$prefix/lib/$lib" "${objs[@]}"
  rm -rf "$build"
}

build_zlib() {
  # Debian's zlib source has no Windows makefile; the library is its C files.
  local s="${src[zlib]}" f files=()
  for f in adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast inflate \
           inftrees trees uncompr zutil; do
    files+=("$s/$f.c")
  done
  archive_lib zlib libz.a "$CC" "-O2 -I$s" "${files[@]}"
  mkdir -p "$prefix/include"
  cp "$s/zlib.h" "$s/zconf.h" "$prefix/include/"
}

build_glew() {
  # One file, built static: the program defines GLEW_STATIC too.
  local s="${src[glew]}"
  archive_lib glew libglew32.a "$CC" "-O2 -DGLEW_STATIC -DGLEW_NO_GLU -I$s/include" "$s/src/glew.c"
  mkdir -p "$prefix/include/GL"
  cp "$s/include/GL/glew.h" "$s/include/GL/wglew.h" "$prefix/include/GL/"
}

build_lib3ds() {
  local s="${src[lib3ds]}"
  archive_lib lib3ds lib3ds.a "$CC" "-O2 -I$s" "$s"/lib3ds/*.c
  mkdir -p "$prefix/include/lib3ds"
  cp "$s"/lib3ds/*.h "$prefix/include/lib3ds/"
}

# DevIL: IL through its own CMake (which finds libpng and libjpeg and writes
# its config.h); ILU and ILUT compiled here, static, because its CMake makes
# them shared only (ILU would carry its own copy of IL), and ILUT's Windows
# branch names a missing file and MSVC flags.
# Unpacks DevIL's tarball into $1 and prints the folder that holds src-IL:
# the release's own tarball has it one level down, an archive of the
# repository's tag two.
unpack_devil() {
  rm -rf "$1"; mkdir -p "$1"
  tar -xzf "$devil_tarball" -C "$1"
  local found
  found="$(find "$1" -maxdepth 4 -path '*/src-IL/CMakeLists.txt' | head -n 1)"
  [ -n "$found" ] || die "$devil_tarball does not hold DevIL's source"
  dirname "$(dirname "$found")"
}

build_devil() {
  local tree
  tree="$(unpack_devil "$cache/build/devil-src")"
  local build
  build="$(work_dir devil)"
  $low cmake -S "$tree/src-IL" -B "$build" -G Ninja -Wno-dev \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DVORLIX_WIN64_PREFIX="$prefix" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH="$prefix" -DBUILD_SHARED_LIBS=OFF \
    >"$build.log" 2>&1 || die "DevIL: configure failed (see $build.log)"
  grep -Eq "^IL_NO_PNG:BOOL=(0|OFF)$" "$build/CMakeCache.txt" && grep -Eq "^IL_NO_JPG:BOOL=(0|OFF)$" "$build/CMakeCache.txt" \
    || die "DevIL: libpng or libjpeg not found (see $build.log)"
  $low cmake --build "$build" --target IL -j"$jobs" >>"$build.log" 2>&1 || die "DevIL: IL failed (see $build.log)"
  mkdir -p "$prefix/lib" "$prefix/include/IL"
  # Its CMake puts the library into ../lib/x64 beside the build folder.
  local built
  built="$(find "$tree" "$build" "$cache/build/lib" -name libDevIL.a 2>/dev/null | head -n 1 || true)"
  [ -n "$built" ] || die "DevIL: libDevIL.a was not made (see $build.log)"
  cp "$built" "$prefix/lib/libDevIL.a"
  rm -rf "$build" "$cache/build/lib"

  local flags="-O2 -DIL_STATIC_LIB -I$tree/include -I$tree/src-IL/include"
  archive_lib ILU libILU.a "$CXX" "$flags -I$tree/src-ILU/include" "$tree"/src-ILU/src/*.cpp
  cp "$tree"/include/IL/{il,ilu,ilu_region}.h "$prefix/include/IL/"
  rm -rf "$cache/build/devil-src"
}

# ILUT with its OpenGL renderer alone: its own config header, with the Win32
# (GDI) part turned off, goes first on the include path.
build_ilut() {
  local tree
  tree="$(unpack_devil "$cache/build/ilut-src")"
  local config="$tree/config/IL"
  mkdir -p "$config"
  sed -e 's|^#define ILUT_USE_WIN32|#undef ILUT_USE_WIN32|' "$tree/include/IL/ilut_config.h" >"$config/ilut_config.h"
  archive_lib ILUT libILUT.a "$CXX" \
    "-O2 -DIL_STATIC_LIB -I$tree/config -I$tree/include -I$tree/src-IL/include -I$tree/src-ILUT/include" \
    "$tree"/src-ILUT/src/ilut_{main,states,internal,opengl}.cpp
  cp "$tree/include/IL/ilut.h" "$config/ilut_config.h" "$prefix/include/IL/"
  rm -rf "$cache/build/ilut-src"
}

# Builds one library into the prefix unless it is there already.
build_step() {
  local step="$1"
  done_step "$step" && return 0
  say "building $step"
  local t0; t0="$(stamp)"
  case "$step" in
    zlib) build_zlib ;;
    libpng1.6) cmake_lib libpng "${src[$step]}" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF \
                 -DPNG_EXECUTABLES=OFF -DZLIB_ROOT="$prefix" ;;
    libjpeg-turbo) cmake_lib libjpeg-turbo "${src[$step]}" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON \
                 -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF ;;
    libogg) cmake_lib libogg "${src[$step]}" -DBUILD_TESTING=OFF -DINSTALL_DOCS=OFF ;;
    libvorbis) cmake_lib libvorbis "${src[$step]}" -DBUILD_TESTING=OFF ;;
    # The program opens SDL's audio only (the window is GLFW's, the
    # error box MessageBoxA): renderers, game controllers, sensors and
    # power are left out. Video stays: SDL's table of its own functions
    # names the Windows video calls.
    libsdl2) cmake_lib libsdl2 "${src[$step]}" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF \
                 -DSDL_RENDER=OFF -DSDL_JOYSTICK=OFF -DSDL_HAPTIC=OFF \
                 -DSDL_HIDAPI=OFF -DSDL_SENSOR=OFF -DSDL_POWER=OFF ;;
    glfw3) cmake_lib glfw "${src[$step]}" -DGLFW_BUILD_EXAMPLES=OFF -DGLFW_BUILD_TESTS=OFF \
                 -DGLFW_BUILD_DOCS=OFF ;;
    glew) build_glew ;;
    lib3ds) build_lib3ds ;;
    devil) build_devil ;;
    ilut) build_ilut ;;
    googletest) cmake_lib googletest "${src[$step]}" -DBUILD_GMOCK=OFF -DINSTALL_GTEST=ON ;;
  esac
  mark_step "$step"
  say "built $step in $(( $(stamp) - t0 )) s"
}

build_lane() {
  local step
  for step in "$@"; do build_step "$step"; done
}

# Two lanes side by side, each in the order its libraries need (libpng and
# libjpeg before DevIL, libogg before libvorbis). Much of each library's
# time is its configure step, whose checks run one at a time: two at once
# keep both cores busy.
build_libraries() {
  mkdir -p "$prefix"
  build_lane libsdl2 glew lib3ds googletest &
  local sdl_lane=$!
  build_lane zlib libpng1.6 libjpeg-turbo libogg libvorbis glfw3 devil ilut &
  local image_lane=$!
  local failed=0
  wait "$sdl_lane" || failed=1
  wait "$image_lane" || failed=1
  [ "$failed" = 0 ] || die "a library failed to build (see above)"
}

# --- the program -----------------------------------------------------------

build_program() {
  $low cmake -S "$root" -B "$root/build-win64" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DVORLIX_WIN64_PREFIX="$prefix" \
    -DVORLIX_HOST_DATA_TOOL="$linux_build/vorlix-data" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORLIX_TESTS=ON -DVORLIX_BENCHMARKS=OFF >/dev/null
  $low cmake --build "$root/build-win64" -j"$jobs"
  [ -f "$root/build-win64/vorlix.exe" ] || die "build-win64/vorlix.exe was not made"
}

# The data folder and the program's icon are made on the build machine by
# the Linux data tool; the Windows tests compare with the Linux program and,
# where the Linux build has its tests, compare what is heard with its
# sound_compare.
linux_tools() {
  if [ ! -f "$linux_build/CMakeCache.txt" ]; then
    $low cmake -S "$root" -B "$linux_build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DVORLIX_TESTS=OFF -DVORLIX_BENCHMARKS=OFF >/dev/null
  fi
  local targets=(vorlix vorlix-data)
  grep -q "^VORLIX_TESTS:BOOL=ON$" "$linux_build/CMakeCache.txt" && targets+=(sound_compare)
  $low cmake --build "$linux_build" -j"$jobs" --target "${targets[@]}"
}

# The licence of each library linked into vorlix.exe, from the source it is
# built from: NAME SOURCE-PACKAGE FILE... (DevIL's comes from its tarball,
# the runtimes' from the cross compiler's packages).
licensed=(
  "GLFW glfw3 LICENSE.md"
  "GLEW glew LICENSE.txt"
  "SDL2 libsdl2 LICENSE.txt"
  "libogg libogg COPYING"
  "libvorbis libvorbis COPYING"
  "libpng libpng1.6 LICENSE"
  "libjpeg-turbo libjpeg-turbo LICENSE.md README.ijg"
  "zlib zlib LICENSE"
  "lib3ds lib3ds COPYING"
)

# Writes licences/NAME.txt: a line saying where it is from, then the files.
licence_file() {
  local out="$1" from="$2"; shift 2
  { echo "$from"; echo; for f in "$@"; do cat "$f"; echo; done; } >"$out"
}

# The Debian package that holds a file of the cross compiler's link, and its
# copyright file.
runtime_copyright() {
  local file pkg
  file="$("$CXX" -print-file-name="$1")"
  pkg="$(dpkg -S "$(realpath "$file")" 2>/dev/null | head -n 1 | cut -d: -f1)"
  [ -n "$pkg" ] && [ -f "/usr/share/doc/$pkg/copyright" ] || die "no copyright file found for $1 ($file)"
  echo "$pkg /usr/share/doc/$pkg/copyright"
}

# Folder name and version without epoch or Debian revision.
upstream_version() { local v="${1#*:}"; echo "${v%-*}"; }

# The program's own source at the version built (uncommitted changes to
# tracked files included), for relinking with changed libraries.
program_source() {
  local out="$1" name="$2"
  if git -C "$root" rev-parse --git-dir >/dev/null 2>&1; then
    local tree
    tree="$(git -C "$root" stash create 2>/dev/null || true)"
    git -C "$root" archive --format=tar.gz --prefix="$name/" -o "$out" "${tree:-HEAD}"
  else
    tar -czf "$out" -C "$(dirname "$root")" --transform "s|^$(basename "$root")|$name|" \
      --exclude='./build*' --exclude=dist --exclude=.git "$(basename "$root")"
  fi
}

# The zip: vorlix.exe with its data, an empty capture folder, the Windows
# README, vorlix's licence and every linked library's, and the exact
# sources of the LGPL libraries linked in statically with vorlix's own.
pack() {
  local stage="$cache/build/zip/vorlix-win64"
  rm -rf "$(dirname "$stage")"; mkdir -p "$stage/capture" "$stage/licences" "$stage/sources"
  cp "$root/build-win64/vorlix.exe" "$stage/"
  "$host-strip" "$stage/vorlix.exe"
  "$linux_build/vorlix-data" make "$stage/data" >/dev/null
  [ -f "$root/LICENSE" ] || die "vorlix's licence $root/LICENSE is missing"
  cp "$root/LICENSE" "$stage/LICENSE.txt"

  local entry name pkg files libraries="" v
  for entry in "${licensed[@]}"; do
    read -r name pkg files <<<"$entry"
    local paths=()
    for f in $files; do
      [ -f "${src[$pkg]}/$f" ] || die "$name's licence ${src[$pkg]}/$f is missing"
      paths+=("${src[$pkg]}/$f")
    done
    licence_file "$stage/licences/$name.txt" "$name, from Debian's source package $pkg ${version[$pkg]}: $files" "${paths[@]}"
    libraries+="  $name ${version[$pkg]}: licences\\$name.txt"$'\n'
  done
  tar -xzf "$devil_tarball" -O --wildcards '*/COPYING' >"$stage/licences/DevIL.txt.in" 2>/dev/null \
    || die "$devil_tarball holds no COPYING"
  licence_file "$stage/licences/DevIL.txt" "DevIL 1.8.0, from its release source $(basename "$devil_tarball"): COPYING" \
    "$stage/licences/DevIL.txt.in"
  rm "$stage/licences/DevIL.txt.in"
  libraries+="  DevIL 1.8.0: licences\\DevIL.txt"$'\n'
  local runtime
  read -r pkg runtime <<<"$(runtime_copyright libwinpthread.a)"
  v="$(dpkg-query -W -f='${Version}' "$pkg")"
  licence_file "$stage/licences/MinGW-w64.txt" \
    "The MinGW-w64 runtime (C runtime start-up, winpthreads), from Debian's $pkg $v: copyright" "$runtime"
  libraries+="  MinGW-w64 runtime $v: licences\\MinGW-w64.txt"$'\n'
  read -r pkg runtime <<<"$(runtime_copyright libstdc++.a)"
  v="$(dpkg-query -W -f='${Version}' "$pkg")"
  licence_file "$stage/licences/GCC-runtime.txt" \
    "GCC's runtime libraries (libgcc, libstdc++), from Debian's $pkg $v: copyright" "$runtime"
  libraries+="  GCC runtime libraries $v: licences\\GCC-runtime.txt"$'\n'

  # The LGPL libraries' sources as built, and vorlix's own for relinking.
  local version_text lib3ds_dir sources=""
  version_text="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$root/build-win64/CMakeCache.txt")"
  cp "$devil_tarball" "$stage/sources/"
  chmod 644 "$stage/sources/$(basename "$devil_tarball")"
  sources+="  sources\\$(basename "$devil_tarball"): DevIL 1.8.0's release source, as built"$'\n'
  lib3ds_dir="lib3ds-$(upstream_version "${version[lib3ds]}")"
  tar -czf "$stage/sources/$lib3ds_dir-src.tar.gz" -C "$(dirname "${src[lib3ds]}")" --exclude=.unpacked \
    --transform "s|^$(basename "${src[lib3ds]}")|$lib3ds_dir|" "$(basename "${src[lib3ds]}")"
  sources+="  sources\\$lib3ds_dir-src.tar.gz: lib3ds's source as built (Debian's original tarball of ${version[lib3ds]})"$'\n'
  program_source "$stage/sources/vorlix-$version_text-src.tar.gz" "vorlix-$version_text"
  sources+="  sources\\vorlix-$version_text-src.tar.gz: vorlix's own source at this version, with scripts/windows.sh"$'\n'

  # The README lists the options this build has, as its --help prints them.
  local usage
  usage="$(WINEPREFIX="$cache/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" \
           /usr/lib/wine/wine64 "$stage/vorlix.exe" --help 2>/dev/null | tr -d '\r')" || true
  echo "$usage" | grep -q -- "--window" || die "vorlix.exe --help under Wine printed no usage: $usage"
  python3 - "$root/packaging/windows/README-Windows.txt" "$stage/README-Windows.txt" \
    "$version_text" "$usage" "$libraries" "$sources" <<'PY'
import sys
source, target, version, usage, libraries, sources = sys.argv[1:]
text = open(source).read()
for key, value in (("@VERSION@", version), ("@USAGE@", usage.rstrip("\n") + "\n"),
                   ("@LIBRARIES@", libraries), ("@SOURCES@", sources)):
    assert key in text, key
    text = text.replace(key, value)
# Notepad and the console show CR LF line ends.
open(target, "w", newline="\r\n").write(text)
PY

  mkdir -p "$root/dist"
  rm -f "$root/dist/vorlix-win64.zip"
  ( cd "$(dirname "$stage")" && zip -qr -9 "$root/dist/vorlix-win64.zip" vorlix-win64 )
  rm -rf "$(dirname "$stage")"
}

# When sourced (by a test of the recipes), stop at the definitions.
[ "${BASH_SOURCE[0]}" = "$0" ] || return 0

check_devil_tarball
install_tools
add_deb_src
resolve_versions
say "libraries in $prefix"
t_libs="$(stamp)"
build_libraries
t_program="$(stamp)"
linux_tools
build_program
t_pack="$(stamp)"
pack
t_tests="$(stamp)"
say "made build-win64/vorlix.exe and dist/vorlix-win64.zip ($(du -h "$root/dist/vorlix-win64.zip" | cut -f1))"
say "times: set-up $((t_libs - started)) s, libraries $((t_program - t_libs)) s," \
    "program $((t_pack - t_program)) s, zip $((t_tests - t_pack)) s"
if [ "$run_tests" = 1 ]; then
  bash "$root/tests/windows/run.sh" "$root/build-win64" "$linux_build"
  say "tests $(( $(stamp) - t_tests )) s; whole run $(( $(stamp) - started )) s"
fi
# Processor time, which depends less than the wall clock on what else runs.
# (times runs in this shell: in a subshell it would see none of the steps.)
say "processor time, user and system: this script, then its steps"
times

