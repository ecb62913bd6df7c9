#!/usr/bin/env bash
# The sample launch with a hot update, drawn in the terminal: what scripts/demo shows and the launch test runs.
#   samples/launch/demo-launch.sh BUILD_DIR WORK_DIR
# BUILD_DIR: a build tree with zkplayer, devgate, devserver, bundlepack, zknative and SampleGamePackages built.
# WORK_DIR: an empty folder for this launch's files; the player's output stays in WORK_DIR/player.out and its log
# in WORK_DIR/player.err.
#   1. packs the sample game 1.0.0 into the app package, and 1.0.1 with four generated art files onto the content
#      network (a fresh signing key);
#   2. gives the app its built-in resources: the launcher's UI package (samples/ui/Resources) and the tips table
#      (samples/launch/Resources);
#   3. starts the development gate (latest version 1.0.1) and the content server on 127.0.0.1; the server's
#      faults hold back each art file for a while, so the download takes several steps, and fail the first four
#      requests of the hot-code bundle (its first try and its three further tries), so the download fails once;
#   4. runs the player on the scene HotLaunch: the loading screen drawn by the terminal renderer whenever it
#      changes (in place on a terminal, as plain lines into a pipe or a file), the retry alert drawn and answered
#      by a click on its "Retry" button (Samples.TerminalScreen), the download again, the module load and
#      GameApp.Init of 1.0.1, which quits the player shortly after;
#   5. stops the servers.
# Exit status: the player's; 1 when GameApp.Init of 1.0.1 did not run.
set -euo pipefail
if [ $# -ne 2 ]; then
  echo "usage: $0 BUILD_DIR WORK_DIR" >&2
  exit 2
fi
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "$1" && pwd)
work=$(mkdir -p "$2" && cd "$2" && pwd)
samples=$build/samples/hotcode
bundlepack=$build/apps/bundlepack/bundlepack

pids=()
stop_servers() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
}
trap stop_servers EXIT

# The address a server printed ("serving http://127.0.0.1:PORT ..."), once it listens.
server_url() {
  local log=$1
  for _ in $(seq 1 100); do
    local url
    url=$(grep -o 'http://127\.0\.0\.1:[0-9]*' "$log" | head -n 1 || true)
    if [ -n "$url" ]; then echo "$url"; return 0; fi
    sleep 0.1
  done
  echo "demo: a server did not start:" >&2
  cat "$log" >&2
  return 1
}

echo "== packing: 1.0.0 into the app package, 1.0.1 with four art files onto the content network"
"$bundlepack" keygen --private "$work/keys/private.pem" --public "$work/keys/public.pem"
"$bundlepack" build --description "$samples/1.0.0/build-description.json" \
  --assets "$samples/1.0.0/assets" --out "$work/cdn-1.0.0" --app "$work/app" --key "$work/keys/private.pem"
# 1.0.1: the build's assets and description, with the art files as four more launch bundles of "main".
cp -r "$samples/1.0.1/assets" "$work/assets-1.0.1"
mkdir -p "$work/assets-1.0.1/Assets/Art"
art=""
for i in 1 2 3 4; do
  head -c $((512 * 1024)) < <(yes "sample art $i") >"$work/assets-1.0.1/Assets/Art/demo_art_$i.bytes"
  art+="{\"name\": \"demo_art_$i\", \"assets\": [\"Assets/Art/demo_art_$i.bytes\"], \"tags\": [\"builtin\"]}, "
done
sed "0,/\"bundles\": \[/s|\"bundles\": \[|\"bundles\": [$art|" "$samples/1.0.1/build-description.json" >"$work/desc-1.0.1.json"
grep -q demo_art_4 "$work/desc-1.0.1.json" || { echo "demo: cannot add the art to the 1.0.1 description" >&2; exit 1; }
"$bundlepack" build --description "$work/desc-1.0.1.json" \
  --assets "$work/assets-1.0.1" --out "$work/cdn" --key "$work/keys/private.pem"

echo "== the app's built-in resources: the launcher's UI package and the tips table"
mkdir -p "$work/data/Resources"
cp -r "$root/samples/ui/Resources/." "$root/samples/launch/Resources/." "$work/data/Resources/"

echo "== starting the development gate and the content server on 127.0.0.1"
echo '{"latestVersion": "1.0.1", "lowestAppVersion": "1.0.0"}' >"$work/policy.json"
"$build/apps/devgate/devgate" --policy "$work/policy.json" --log "$work/gate-requests.log" >"$work/gate.out" 2>&1 &
pids+=($!)
faults=(--fault '{"files": "main_hotcode*", "first": 4, "status": 503}')
for i in 1 2 3 4; do
  faults+=(--fault "{\"files\": \"demo_art_$i*\", \"pauseAfter\": 262144, \"delayMs\": $((i * 400))}")
done
"$build/apps/devserver/devserver" --root "$work/cdn" "${faults[@]}" >"$work/cdn.out" 2>&1 &
pids+=($!)
gate=$(server_url "$work/gate.out")
cdn=$(server_url "$work/cdn.out")
echo "gate $gate, content $cdn"

# The app package's own files: version, release stage, the gate configuration of that stage, and the channel
# configuration (the publisher's game id and channel).
printf '1.0.0' >"$work/app/version.txt"
cp "$root/samples/launch/channel.csc" "$work/app/channel.csc"
printf 'Develop' >"$work/app/stage"
printf '{"Develop": {"Gate": "%s", "Hotupdate": "%s", "BackupHotupdates": ["%s"]}}' "$gate" "$cdn" "$cdn" \
  >"$work/app/config.json"

echo "== the launch"
# The sample game's Lua scripts use the native Lua modules of libzknative.so, found on the library path.
status=0
player=(env "LD_LIBRARY_PATH=$build/src/Engine/LuaNative${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"
  "$build/apps/player/zkplayer" --scene=HotLaunch --frames=3600 --report
  "--sceneFolders=[\"$root/samples/launch\"]" "--streamingAssetsPath=$work/app" "--dataPath=$work/data"
  "--persistentDataPath=$work/persistent" "--temporaryCachePath=$work/cache")
if [ -t 1 ]; then
  # On a terminal the player writes to one (script(1) keeps a copy in player.out), so the screen is drawn in
  # place and the bar is seen moving; the log still goes to player.err.
  script -qefc "$(printf '%q ' "${player[@]}") 2>$(printf '%q' "$work/player.err")" "$work/player.out" || status=$?
else
  "${player[@]}" 2>"$work/player.err" | tee "$work/player.out" || status=$?
fi

echo "== result"
if grep -q '\[Assembly-Game 1.0.1\] Init #1' "$work/player.out"; then
  echo "the hot update arrived: GameApp.Init of Assembly-Game 1.0.1 ran"
else
  echo "demo: GameApp.Init of 1.0.1 did not run; the player's log:" >&2
  tail -n 40 "$work/player.err" >&2
  exit 1
fi
echo "gate requests: $(wc -l <"$work/gate-requests.log")"
exit "$status"
