#!/usr/bin/env bash
# Installs what is missing (Debian, as root), builds, and runs every test twice:
# once in a plain build and once under AddressSanitizer and UndefinedBehaviorSanitizer;
# then the lock, event, thread, queue, pool, read-ahead and server tests, the texts copied on several
# threads at once, the progress window's hand-over and job tests, and XSLT processors on
# two threads a third time under ThreadSanitizer.
# The database tests of the first two runs use a private PostgreSQL cluster that this
# script starts and stops.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(build-essential cmake ninja-build pkg-config libgtest-dev libgmock-dev tzdata
          libssl-dev libmbedtls-dev media-types
          openssl # the encryption and network tests' peer and TLS server
          qt6-base-dev libqt6sql6-sqlite libqt6sql6-psql postgresql libxml2-utils
          qt6-charts-dev libqt6opengl6-dev # the report viewer's chart, and the OpenGL module its CMake files ask for
          sqlite3 # the peer of bench_csv_export
          libsqlite3-dev libpq-dev # the engine libraries of the database copy, the ones the Qt drivers link
          qtkeychain-qt6-dev # the remembered logins' keys in the desktop's keyring
          dbus gnome-keyring # the keyring test's session bus and Secret Service
          xvfb xdotool fonts-dejavu-core # the client's start-up under a virtual display
          openbox # the window manager that stacks the client's windows there
          trayer # a notification area under Xvfb for the background program's icon
          libxss-dev # the idle time from the X screen-saver extension
          xdg-utils desktop-file-utils # the installer's menu entries, put into the menu and validated
          git subversion # git and subversion: the peers of bench_checkin_tree
          curl python3 # the network tests' HTTP server, the remote repository test service, the peer of bench_http_client and bench_soap_upload
          wrk civetweb lighttpd # the load and the peers of bench_http_server
          python3-html5lib # the HTML parser tests' reference reading
          libxml2-dev libexpat1-dev libpugixml-dev # the peers of bench_xml_parser
          libxslt1-dev xsltproc # the XSLT engine, and its program as the tests' and bench_xslt's peer
          imagemagick libimage-exiftool-perl cpio # sample files of the recognizer and the EXIF reader; import, the report viewer's screenshot
          libmagic-dev # the peer of bench_filetype
          locales # the sources of a locale with a decimal comma, which the task, report viewer and markup viewer tests make
          chromium-headless-shell # the browser engine the markup viewer's layout is compared with, and bench_markup_viewer's peer
          libsqlite3-dev) # FTS5, the peer of bench_fulltext
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  apt-get update
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
fi

# A private PostgreSQL cluster: a temporary folder, loopback only, a free port, no
# password (trust on loopback, nothing else can reach it). It is stopped and removed
# when the script ends, also on failure. The tests find it through LEDRA_TEST_PGPORT.
pg_bin=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -n 1)
pg_root=$(mktemp -d /tmp/ledra-pg-XXXXXX) # a place the postgres user can reach
as_postgres() {
  if [ "$(id -u)" -eq 0 ]; then (cd / && runuser -u postgres -- "$@"); else "$@"; fi
}
stop_postgres() {
  as_postgres "$pg_bin/pg_ctl" -D "$pg_root/data" -m immediate -w stop >/dev/null 2>&1 || true
  rm -rf "$pg_root"
}
trap stop_postgres EXIT
if [ "$(id -u)" -eq 0 ]; then chown postgres: "$pg_root"; fi
as_postgres "$pg_bin/initdb" -D "$pg_root/data" -U postgres --auth=trust -E UTF8 --no-locale >"$pg_root/initdb.log"
LEDRA_TEST_PGPORT=
for _ in $(seq 20); do
  port=$((20000 + RANDOM % 40000))
  if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then continue; fi # taken
  if as_postgres "$pg_bin/pg_ctl" -D "$pg_root/data" -l "$pg_root/server.log" -w -t 60 \
       -o "-p $port -k $pg_root -c listen_addresses=127.0.0.1" start >/dev/null; then
    LEDRA_TEST_PGPORT=$port
    break
  fi
done
if [ -z "$LEDRA_TEST_PGPORT" ]; then
  echo "PostgreSQL did not start:" >&2
  cat "$pg_root/server.log" >&2 || true
  exit 1
fi
export LEDRA_TEST_PGPORT

jobs=${OMP_NUM_THREADS:-$(nproc)} # the machine may be shared: OMP_NUM_THREADS caps the jobs
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DLEDRA_SANITIZE=ON -DLEDRA_BENCH=OFF
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs"

# Only the programs that hold those tests are built: the core library's (with the
# queues, the thread pool and the reads ahead), the MD5 digest and the block thread
# it stands on, the progress window's hand-over of the status calls and its jobs' body (no widgets),
# the socket server with the HTTP server base, XSLT processors on two threads, and the
# full-text index's threads, and the web server's thread beside the GUI thread's.
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DLEDRA_TSAN=ON -DLEDRA_BENCH=OFF
cmake --build build-tsan -j "$jobs" --target qor_tests qor_crypto_tests ledra_progress_handover_tests qor_net_server_tests qor_xslt_tests ledra_index_pool_tests ledra_web_tests
TSAN_OPTIONS="halt_on_error=1 suppressions=$PWD/tools/tsan.supp" \
  ctest --test-dir build-tsan --output-on-failure -j "$jobs" --no-tests=error \
  -R '^(Locker|LockGuard|Event|Thread|Md5Engines|BlockThread|StatusBoard|StatusThread|Queue|BlockedQueue|ThreadPoolTest|PriorityQueue|ReadsAhead|IndexPoolTest|IndexWriter|BatchParts|SocketServerTest|HttpServer|String\.CopiesOnSeveralThreads|XsltThreads|Engines/LedraServerThreads|Engines/WebExport\.)'
