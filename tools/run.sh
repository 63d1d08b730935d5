#!/usr/bin/env bash
# Installs what the client needs and is missing (Debian: apt-get, as root or through
# sudo), builds it, and starts Ledra. On a fresh machine the client makes its database
# and storage folder under $XDG_DATA_HOME/ledra/ on its first start.
#
# It builds the client, LedraBG, the background program beside it, ledraDb, the database administration program, and qvrViewer,
# the report viewer that its Reports menu starts, in build-run/, a folder of its own,
# so that the test script's build/ keeps its options (the benchmarks among them). OMP_NUM_THREADS caps the build's jobs, as in
# tools/test.sh.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(build-essential cmake ninja-build pkg-config libgtest-dev libgmock-dev
          libssl-dev libmbedtls-dev media-types qt6-base-dev libqt6sql6-sqlite libqt6sql6-psql
          qt6-charts-dev libqt6opengl6-dev # the report viewer's chart, and the OpenGL module its CMake files ask for
          libsqlite3-dev libpq-dev # the engine libraries of the database copy, the ones the Qt drivers link
          qtkeychain-qt6-dev
          libxslt1-dev # the XSLT engine of reports, web pages and the editors' Transform
          fonts-dejavu-core
          libxss-dev # the user's idle time from the X screen-saver extension
          xdg-utils) # xdg-open: opening a stored file with the desktop's application
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  as_root=()
  [ "$(id -u)" -eq 0 ] || as_root=(sudo)
  "${as_root[@]}" apt-get update
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
fi

jobs=${OMP_NUM_THREADS:-$(nproc)}
cmake -S . -B build-run -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLEDRA_BENCH=OFF
cmake --build build-run -j "$jobs" --target Ledra LedraBG ledraDb qvrViewer
exec build-run/Source/Ledra/Ledra "$@"
