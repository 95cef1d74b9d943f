#!/usr/bin/env bash
# Tests the Windows build under Wine on a virtual screen:
#  1. the engine's tests (CTest, through Wine), GL-free ones and the image
#     files on WGL, with the show's data made by the Linux vorlix-data;
#  2. the real vorlix.exe in a folder with generated data and a short
#     timeline: it plays to "finish" by itself and exits 0, an F1 capture is a
#     real 1920 x 1080 picture, and its demo.log holds the same lines as the
#     Linux program's on the same data (line ends, path spellings and the audio
#     driver's name aside);
#  3. the same program in an empty folder writes the two fatal lines;
#  4. without GL_ARB_multitexture it shows its error box and exits 0;
#  5. `wine vorlix.exe --help` in the unpacked zip lists this build's options
#     (no export options), and --export says that it is not in this build;
#  6. the zip holds the licence of every library linked in, the LGPL
#     libraries' sources and vorlix's own, README-Windows.txt, an empty
#     capture folder, and an exe with its icon and version resource;
#  7. through a private PulseAudio server, vorlix.exe's music is heard through
#     Wine's PulseAudio driver (its gaps reported, not failed;
#     skipped, saying why, where Wine has no such driver or the Linux build
#     no sound_compare).
#
#   bash tests/windows/run.sh [WIN_BUILD_DIR [LINUX_BUILD_DIR]]
#
# Needs build-win64/vorlix.exe and its tests, dist/vorlix-win64.zip, and the
# Linux build's vorlix and vorlix-data (and tests/sound/sound_compare for 7).
# Writes only under a temporary folder, removed at the end.
set -euo pipefail
cd "$(dirname "$0")/../.."
root="$PWD"
win_build="$(realpath "${1:-build-win64}")"
linux_build="$(realpath "${2:-build}")"
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver

if [ -z "${VORLIX_WIN_TEST_INSIDE:-}" ]; then
  export VORLIX_WIN_TEST_INSIDE=1
  exec xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" bash "$0" "$win_build" "$linux_build"
fi

[ -x "$wine" ] || { echo "run.sh: Wine's launcher $wine is missing" >&2; exit 1; }
for f in "$win_build/vorlix.exe" "$linux_build/vorlix" "$linux_build/vorlix-data"; do
  [ -f "$f" ] || { echo "run.sh: $f is missing" >&2; exit 1; }
done

tmp="$(mktemp -d)"
cleanup() {
  WINEPREFIX="$tmp/wine" "$wineserver" -k 2>/dev/null || true
  if [ -n "${VORLIX_WIN_TEST_KEEP:-}" ]; then echo "kept $tmp"; else rm -rf "$tmp"; fi
}
trap cleanup EXIT
export WINEPREFIX="$tmp/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

passed=0
failed=0
pass() { echo "PASS: $1"; passed=$((passed + 1)); }
fail() { echo "FAIL: $1"; failed=$((failed + 1)); }
skipped=0
skip() { echo "SKIP: $1"; skipped=$((skipped + 1)); }

# The first start makes the Wine prefix (about ten seconds).
"$wine" wineboot --init >/dev/null 2>&1 || true
# Debian's wineserver starts with -p0: it quits the moment its last program
# ends, so a test started just then was refused ("recvmsg: Connection reset
# by peer"), and the services a new server starts kept CTest's output pipe
# open, holding CTest after the test had ended. One server stays up for the
# whole run (a later -p wins over the -p0), its services started here with
# no pipe of ours.
"$wineserver" -w
"$wineserver" -p
"$wine" wineboot >/dev/null 2>&1 || true

show="$tmp/show"
mkdir -p "$show"
"$linux_build/vorlix-data" make "$show/data" >"$tmp/data.log" 2>&1 \
  || { cat "$tmp/data.log"; fail "data made"; exit 1; }

# --- 1. the engine's tests ---------------------------------------------------
# The tests that need the show's data find it here (Wine's drive Z: is /).
if VORLIX_SHOW_DATA="Z:$show" ctest --test-dir "$win_build" --output-on-failure --no-tests=error; then
  pass "engine tests under Wine"
else
  fail "engine tests under Wine"
fi

# --- 2. the show to its end ----------------------------------------------------
# Eight scenes in ten seconds; scene 02 (which opens without a white flash)
# holds the middle, where F1 is held.
cat >"$tmp/short.timeline" <<'TIMELINE'
0.5s   <scene01
1.0s   <scene02
7.0s   <scene03
7.5s   half time
8.0s   <scene04
8.5s   <scene05
9.0s   <scene06
9.5s   <scene07
10.5s  finish
TIMELINE
linux_run="$tmp/linux"
win_run="$tmp/win"
mkdir -p "$linux_run" "$win_run/capture"
cp -r "$show/data" "$linux_run/"
cp -r "$show/data" "$win_run/"
for run in "$linux_run" "$win_run"; do
  "$linux_build/vorlix-data" sync compile "$tmp/short.timeline" "$run/data/syncpoints.rys" >/dev/null
done

# Waits for the program (pid $1) to end, at most $2 seconds; sets $code to
# its exit code, or to "timeout" after killing it.
wait_for() {
  local pid="$1" limit="$2" i=0
  while kill -0 "$pid" 2>/dev/null && [ "$i" -lt $((limit * 10)) ]; do sleep 0.1; i=$((i + 1)); done
  if kill -0 "$pid" 2>/dev/null; then
    kill -9 "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    code=timeout
    return
  fi
  code=0
  wait "$pid" || code=$?
}

( cd "$linux_run" && SDL_AUDIODRIVER=dummy exec "$linux_build/vorlix" 2>/dev/null ) &
wait_for $! 900
linux_code="$code"

# F1 is held once the music runs; the show then ends by itself. Loading
# may take minutes on a busy machine: the wait is by the clock.
( cd "$win_run" && exec "$wine" "$win_build/vorlix.exe" ) &
win_pid=$!
until_start=$((SECONDS + 600))
until grep -q "FMOD: Unpausing" "$win_run/demo.log" 2>/dev/null; do
  kill -0 "$win_pid" 2>/dev/null || break
  [ "$SECONDS" -lt "$until_start" ] || { echo "timeout: FMOD: Unpausing in vorlix.exe's demo.log (600 s)"; break; }
  sleep 0.1
done
# Frames come slowly on a busy machine: F1 stays down until three frames
# are written or five seconds have passed. Both pauses are the show's own
# timing: F1 goes down and up inside scene 02 (1.0 s to 7.0 s).
sleep 2
xdotool keydown F1
for _ in $(seq 1 50); do
  [ "$(ls "$win_run/capture" | wc -l)" -ge 3 ] && break
  sleep 0.1
done
xdotool keyup F1
wait_for "$win_pid" 900
win_code="$code"

[ "$linux_code" = 0 ] && pass "Linux program plays to finish" || fail "Linux program plays to finish (exit $linux_code)"
if [ "$win_code" = 0 ] && grep -q "finish" "$tmp/short.timeline"; then
  pass "vorlix.exe plays to finish and exits 0"
else
  fail "vorlix.exe plays to finish and exits 0 (exit $win_code)"
fi

# The logs, with line ends, the run folders' spellings and the audio
# driver's name made alike. The number of "waiting" lines depends on how long
# the music takes to open on the machine, so they are left out.
normalise() {
  local run="$1" win_spelling="Z:${1//\//\\}"
  sed -e 's/\r$//' -e '/^FMOD: Stream is openning\.\.\. waiting/d' \
      -e "s|${win_spelling//\\/\\\\}|RUN|g" -e "s|$run|RUN|g" \
      -e '/^RUN\|RUN/ s|\\|/|g' \
      -e 's/^FMOD: Using .*/FMOD: Using DRIVER/' "$2"
}
normalise "$linux_run" "$linux_run/demo.log" >"$tmp/linux.log"
normalise "$win_run" "$win_run/demo.log" >"$tmp/win.log"
if [ -s "$tmp/linux.log" ] && diff -u "$tmp/linux.log" "$tmp/win.log" >"$tmp/log.diff"; then
  pass "demo.log matches the Linux program's ($(wc -l <"$tmp/win.log") lines; $(grep -a -m1 "^FMOD: Using" "$win_run/demo.log" | tr -d '\r'))"
else
  fail "demo.log matches the Linux program's"
  head -n 60 "$tmp/log.diff"
fi
if python3 -c 'import sys; d = open(sys.argv[1], "rb").read(); sys.exit(not d or d.count(b"\n") != d.count(b"\r\n"))' "$win_run/demo.log"; then
  pass "demo.log lines end in CR LF"
else
  fail "demo.log lines end in CR LF"
fi

# The captures: 24-bit 1920 x 1080 BMPs of 6,220,854 bytes each, and a
# picture (many colours) among them, not only blank frames.
if ls "$win_run/capture"/*.bmp >/dev/null 2>&1 && python3 - "$win_run/capture"/*.bmp <<'PY'
import struct, sys
best = 0
for path in sys.argv[1:]:
    data = open(path, "rb").read()
    assert len(data) == 6220854, (path, len(data))
    assert data[:2] == b"BM", path
    offset, = struct.unpack_from("<I", data, 10)
    width, height, planes, bits = struct.unpack_from("<iiHH", data, 18)
    assert (width, height, bits) == (1920, 1080, 24), (path, width, height, bits)
    pixels = data[offset:]
    best = max(best, len({pixels[i:i + 3] for i in range(0, len(pixels) - 3, 3 * 997)}))
assert best > 50, best
print("%d captures, up to %d sampled colours" % (len(sys.argv) - 1, best))
PY
then
  pass "F1 captures are real 1920 x 1080 pictures"
else
  fail "F1 captures are real 1920 x 1080 pictures"
fi

# --- 3. missing data ---------------------------------------------------------
empty="$tmp/empty"
mkdir -p "$empty"
( cd "$empty" && exec "$wine" "$win_build/vorlix.exe" ) &
wait_for $! 600
empty_code="$code"
log="$(tr -d '\r' <"$empty/demo.log" 2>/dev/null || true)"
# Neither ./data nor a data folder beside the exe: both are named.
if [ "$empty_code" = 1 ] && echo "$log" | grep -q "^no data folder found: no syncpoints.rys in ./data and .*data (name the data folder" ; then
  pass "missing data names the folders looked in and exits 1"
else
  fail "missing data names the folders looked in and exits 1 (exit $empty_code)"
  echo "$log"
fi
[ ! -e "$empty/capture" ] && pass "no folders made" || fail "no folders made"

# --- 4. the error box -------------------------------------------------------
# Without GL_ARB_multitexture the program shows its box (MessageBoxA), and
# ends with exit code 0 once its button is pressed.
nobox="$tmp/nobox"
# A data folder by name only: the box comes before anything is read.
mkdir -p "$nobox/data" && touch "$nobox/data/syncpoints.rys"
( cd "$nobox" && MESA_EXTENSION_OVERRIDE=-GL_ARB_multitexture exec "$wine" "$win_build/vorlix.exe" 2>/dev/null ) &
box_pid=$!
box=""
until_box=$((SECONDS + 600))
while [ "$SECONDS" -lt "$until_box" ]; do
  box="$(xwininfo -root -tree 2>/dev/null | grep '"ERROR!"' | awk '{print $1}' | head -n 1 || true)"
  [ -n "$box" ] && break
  kill -0 "$box_pid" 2>/dev/null || break
  sleep 0.1
done
[ -n "$box" ] || echo "timeout: the ERROR! box (600 s)"
# Its button pressed until the program ends: a press before the box takes
# keys is lost.
until_end=$((SECONDS + 300))
while [ -n "$box" ] && kill -0 "$box_pid" 2>/dev/null && [ "$SECONDS" -lt "$until_end" ]; do
  xdotool key --window "$box" Return 2>/dev/null || true
  sleep 0.2
done
wait_for "$box_pid" 60
if [ -n "$box" ] && [ "$code" = 0 ] && [ ! -s "$nobox/demo.log" ]; then
  pass "missing GL_ARB_multitexture shows the ERROR! box and exits 0"
else
  fail "missing GL_ARB_multitexture shows the ERROR! box and exits 0 (box '${box}', exit $code)"
fi

# --- 5. console output, from the zip ----------------------------------------
# As the Windows README says: `wine vorlix.exe` in the unpacked folder.
zip="$root/dist/vorlix-win64.zip"
unpacked="$tmp/zip/vorlix-win64"
mkdir -p "$tmp/zip"
if [ -f "$zip" ] && unzip -q "$zip" -d "$tmp/zip" && [ -f "$unpacked/vorlix.exe" ]; then
  pass "the zip unpacks into vorlix-win64"
else
  fail "the zip unpacks into vorlix-win64 ($zip)"
fi
help="$(cd "$unpacked" 2>/dev/null && wine vorlix.exe --help 2>"$tmp/help.err" | tr -d '\r' || true)"
missing_help=""
for option in --window --from --audio-offset --watch --loop --glow --layers --models --help --version; do
  grep -q -- "^  $option" <<<"$help" || missing_help+=" $option"
done
shown_export=""
for option in --export --fps --size --to; do
  grep -q -- "$option\b" <<<"$help" && shown_export+=" $option"
done
if [ -z "$missing_help" ] && [ -z "$shown_export" ]; then
  pass "wine vorlix.exe --help lists this build's options and no export options"
else
  fail "wine vorlix.exe --help lists this build's options (missing:${missing_help:- none}; export options shown:${shown_export:- none})"
  echo "$help"
fi
export_code=0
export_text="$(cd "$empty" && "$wine" "$win_build/vorlix.exe" --export show.mp4 2>&1)" || export_code=$?
if [ "$export_code" = 2 ] && echo "$export_text" | grep -q "not in this build"; then
  pass "--export says it is not in this build and exits 2"
else
  fail "--export says it is not in this build and exits 2 (exit $export_code: $export_text)"
fi

# --- 6. what the zip holds ---------------------------------------------------
# A licence for every library archive the Windows build links, and for the
# runtimes linked in statically.
declare -A licence_of=(
  [libglfw3.a]=GLFW [libglew32.a]=GLEW [libSDL2.a]=SDL2 [libogg.a]=libogg
  [libvorbis.a]=libvorbis [libvorbisfile.a]=libvorbis [libvorbisenc.a]=libvorbis
  [libpng16.a]=libpng [libjpeg.a]=libjpeg-turbo [libz.a]=zlib [lib3ds.a]=lib3ds
  [libDevIL.a]=DevIL [libILU.a]=DevIL [libILUT.a]=DevIL
)
wanted=(MinGW-w64 GCC-runtime)
unknown=""
for archive in $(grep -oE '\blib[A-Za-z0-9_]*\.a\b' "$root/cmake/VorlixWin64Libraries.cmake" | sort -u); do
  if [ -n "${licence_of[$archive]:-}" ]; then wanted+=("${licence_of[$archive]}"); else unknown+=" $archive"; fi
done
absent=""
for name in $(printf '%s\n' "${wanted[@]}" | sort -u); do
  [ -s "$unpacked/licences/$name.txt" ] || absent+=" licences/$name.txt"
done
[ -s "$unpacked/LICENSE.txt" ] || absent+=" LICENSE.txt"
if [ -z "$unknown" ] && [ -z "$absent" ]; then
  pass "the zip holds the licence of every linked library ($(printf '%s\n' "${wanted[@]}" | sort -u | wc -l)) and LICENSE.txt"
else
  fail "the zip holds every licence (no licence known for:${unknown:- none}; missing:${absent:- none})"
fi

# The LGPL libraries' sources and vorlix's own, each a whole tarball.
sources_ok=1
for want in "devil-*.tar.gz src-IL/src/il_main.cpp" "lib3ds-*-src.tar.gz lib3ds/file.c" \
            "vorlix-*-src.tar.gz scripts/windows.sh"; do
  read -r pattern member <<<"$want"
  tarball="$(ls "$unpacked"/sources/$pattern 2>/dev/null | head -n 1 || true)"
  # The whole listing first: grep -q leaving early would fail tar's pipe.
  listing="$( [ -n "$tarball" ] && tar -tzf "$tarball" 2>/dev/null || true)"
  if ! grep -q "/$member$" <<<"$listing"; then
    echo "sources/$pattern holding $member: not there"
    sources_ok=0
  fi
done
[ "$sources_ok" = 1 ] && pass "the zip holds the sources of DevIL, lib3ds and vorlix" \
  || fail "the zip holds the sources of DevIL, lib3ds and vorlix"

# The README lists the options as this vorlix.exe prints them, names each
# tarball in sources/, and has CR LF line ends.
readme_ok=1
readme="$(tr -d '\r' <"$unpacked/README-Windows.txt" 2>/dev/null || true)"
[ -n "$readme" ] && [[ "$readme" == *"$help"* ]] || { echo "README-Windows.txt lacks the --help text"; readme_ok=0; }
for tarball in "$unpacked"/sources/*; do
  grep -q "sources\\\\$(basename "$tarball")" <<<"$readme" || { echo "README-Windows.txt does not name $(basename "$tarball")"; readme_ok=0; }
done
python3 -c 'import sys; d = open(sys.argv[1], "rb").read(); sys.exit(d.count(b"\n") != d.count(b"\r\n"))' \
  "$unpacked/README-Windows.txt" 2>/dev/null || { echo "README-Windows.txt lines do not end in CR LF"; readme_ok=0; }
[ "$readme_ok" = 1 ] && pass "README-Windows.txt" || fail "README-Windows.txt"

if [ -d "$unpacked/capture" ] && [ -z "$(ls -A "$unpacked/capture")" ]; then
  pass "the zip holds an empty capture folder"
else
  fail "the zip holds an empty capture folder"
fi

# The version resource says the program's own version, and the icon is the
# one GLFW gives the window.
version="$("$linux_build/vorlix" --version | awk '{ print $2 }')"
resources="$(x86_64-w64-mingw32-objdump -p "$unpacked/vorlix.exe" 2>/dev/null | sed -n '/Resource Directory section/,$p')"
if grep -q "Entry: ID: 0x000010" <<<"$resources" && grep -q "Entry: ID: 0x000003" <<<"$resources" \
   && grep -q "GLFW_ICON" <<<"$resources" && python3 - "$unpacked/vorlix.exe" "$version" <<'PY'
import re, sys
data = open(sys.argv[1], "rb").read()
def utf16(text):
    return re.escape(text.encode("utf-16le"))
for key in ("FileVersion", "ProductVersion"):
    assert re.search(utf16(key) + b"\0\0(\0\0)?" + utf16(sys.argv[2]) + b"\0\0", data), key
PY
then
  pass "vorlix.exe carries its icon and version $version"
else
  fail "vorlix.exe carries its icon and version $version"
  echo "$resources" | head -n 30
fi

# --- 7. heard through Wine's PulseAudio driver --------------------------------
# The show from 30 s played by vorlix.exe through a private PulseAudio
# server, two CPU-bound processes beside it, its null sink's monitor
# recorded and compared with the music as the Linux sound test does.
compare="$linux_build/tests/sound/sound_compare"
winepulse="$(ls /usr/lib/*/wine/*-unix/winepulse.so /usr/lib/wine/*-unix/winepulse.so 2>/dev/null | head -n 1 || true)"
if [ ! -x "$compare" ]; then
  skip "music heard through Wine's PulseAudio driver: $compare is not built (a Linux build with VORLIX_TESTS=ON has it)"
elif [ -z "$winepulse" ] || grep -q "libpulse.*not found" <<<"$(ldd "$winepulse")"; then
  skip "music heard through Wine's PulseAudio driver: this Wine has no PulseAudio driver (winepulse)"
else
  heard="$tmp/heard"
  mkdir -p "$heard"
  cp -r "$show/data" "$heard/"
  # SDL_AUDIODRIVER set and empty: vorlix.exe picks its output itself.
  sound_code=0
  seen="$(cd "$heard" && SDL_AUDIODRIVER="" bash "$root/tests/support/pulse_session.sh" \
          bash "$root/tests/sound/drive_sound.sh" "$wine" 8 "$win_build/vorlix.exe" --from 30 2>&1)" || sound_code=$?
  if [ "$sound_code" = 77 ]; then
    skip "music heard through Wine's PulseAudio driver: $seen"
  else
    output="$(grep -a -m1 "^FMOD: Using" "$heard/demo.log" 2>/dev/null | tr -d '\r' || true)"
    figures="$("$compare" "$heard/rec.raw" "$heard/data/melva.ogg" 30 2>&1 || true)"
    echo "$output"; echo "$figures" | grep -v "^gap "
    figure() { awk -v k="$1" '$1 == k { print $2; exit }' <<<"$figures"; }
    # Heard through the driver: a real output, not the dummy, and the music
    # on the server's monitor for the whole run. Gaps are reported, not
    # failed: SDL 2.26's WASAPI output keeps one 10 ms period ahead, and
    # Wine's driver feeds the server every 10 ms, so on a busy machine it
    # breaks up (docs/PERFORMANCE.md); no buffer setting reaches either.
    if grep -q "recorded" <<<"$seen" && grep -q "exit 0" <<<"$seen" && [ -n "$output" ] \
       && ! grep -q "dummy" <<<"$output" \
       && awk -v c="$(figure compared)" 'BEGIN { exit !(c >= 7.5) }'; then
      pass "vorlix.exe's music is heard through Wine's PulseAudio driver"
      echo "known: $(figure gaps) gaps, $(figure mismatched) blocks differing from the music"
    else
      fail "vorlix.exe's music is heard through Wine's PulseAudio driver"
      echo "$seen"
      echo "$figures" | grep "^gap " | head -n 20
    fi
  fi
fi

echo "$passed passed, $failed failed, $skipped skipped"
[ "$failed" -eq 0 ]
