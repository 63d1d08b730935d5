#!/usr/bin/env bash
# Builds a fuzz target with clang in build-fuzz and runs it for a fixed time on a copy
# of its seed corpus (new inputs stay in build-fuzz, the seeds stay as they are).
# Usage: tools/fuzz.sh [seconds] [target]   (default 60 seconds, target ledra_fuzz)
# Targets: ledra_fuzz (container files and text), ledra_fuzz_css (style sheets),
# ledra_fuzz_xml (XML documents, written and read again), ledra_fuzz_html (HTML pages,
# written as HTML and XML, the HTML read again as UTF-8), ledra_fuzz_http (HTTP
# answers), ledra_fuzz_http_server (requests to the HTTP server base over a socket
# pair), ledra_fuzz_url (the URL helpers), ledra_fuzz_filetype (the file-type
# recognizer over a file's first bytes), ledra_fuzz_exif (the EXIF reader),
# ledra_fuzz_soap (a SOAP service description and answers of the remote service),
# ledra_fuzz_index (a text split into the keys of the full-text index), ledra_fuzz_xslt
# (a stylesheet over a fixed document, and a document under a fixed stylesheet),
# ledra_fuzz_schema (a schema for a fixed document, and a document for a fixed schema),
# ledra_fuzz_setup (an installation description and an installed-items record),
# ledra_fuzz_viewer (a document and a style sheet after a NUL, built, laid out and painted by the
# markup viewer).
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
target=${2:-ledra_fuzz}
options=()
more_seeds=() # seeds kept elsewhere (the HTML test pages)
case "$target" in
  ledra_fuzz) seeds=tests/qor/fuzz/corpus ;;
  ledra_fuzz_css) seeds=tests/qor/fuzz/corpus-css; options+=(-dict=tests/qor/fuzz/css.dict) ;;
  ledra_fuzz_xml) seeds=tests/qor/fuzz/corpus-xml; options+=(-dict=tests/qor/fuzz/xml.dict) ;;
  ledra_fuzz_html) seeds=tests/qor/fuzz/corpus-html; more_seeds=(tests/qor/html/pages/*.html)
                  options+=(-dict=tests/qor/fuzz/html.dict) ;;
  ledra_fuzz_http) seeds=tests/qor/fuzz/corpus-http ;;
  ledra_fuzz_http_server) seeds=tests/qor/fuzz/corpus-http-server ;;
  ledra_fuzz_url) seeds=tests/qor/fuzz/corpus-url ;;
  ledra_fuzz_filetype) seeds=tests/qor/fuzz/corpus-filetype ;;
  ledra_fuzz_exif) seeds=tests/qor/fuzz/corpus-exif ;;
  ledra_fuzz_soap) seeds=tests/qor/fuzz/corpus-soap; options+=(-dict=tests/qor/fuzz/soap.dict) ;;
  ledra_fuzz_index) seeds=tests/qor/fuzz/corpus-index ;;
  ledra_fuzz_xslt) seeds=tests/qor/fuzz/corpus-xslt; options+=(-dict=tests/qor/fuzz/xslt.dict) ;;
  ledra_fuzz_schema) seeds=tests/qor/fuzz/corpus-schema; options+=(-dict=tests/qor/fuzz/xml.dict) ;;
  ledra_fuzz_setup) seeds=tests/qor/fuzz/corpus-setup; options+=(-dict=tests/qor/fuzz/xml.dict) ;;
  ledra_fuzz_viewer) seeds=tests/qor/fuzz/corpus-viewer; options+=(-dict=tests/qor/fuzz/css.dict)
                    export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tests/qor/fuzz/viewer_leaks.supp} ;;
  *) echo "unknown fuzz target: $target (ledra_fuzz, ledra_fuzz_css, ledra_fuzz_xml, ledra_fuzz_html, ledra_fuzz_http, ledra_fuzz_http_server, ledra_fuzz_url, ledra_fuzz_filetype, ledra_fuzz_exif, ledra_fuzz_soap, ledra_fuzz_index, ledra_fuzz_xslt, ledra_fuzz_schema, ledra_fuzz_setup or ledra_fuzz_viewer)" >&2; exit 2 ;;
esac

cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ -DLEDRA_FUZZ=ON -DLEDRA_BENCH=OFF
cmake --build build-fuzz --target "$target"

# A smaller quarantine than AddressSanitizer's 256 MB keeps the resident memory of the
# targets that allocate much per input (the XML writer) well below the limit.
export ASAN_OPTIONS=${ASAN_OPTIONS:-quarantine_size_mb=64}

corpus=build-fuzz/$target-corpus
mkdir -p "$corpus" build-fuzz/fuzz-artifacts
cp -n "$seeds"/* "${more_seeds[@]}" "$corpus"/
build-fuzz/tests/qor/fuzz/"$target" "$corpus" "${options[@]}" \
  -max_total_time="$seconds" -rss_limit_mb=512 -timeout=5 \
  -artifact_prefix=build-fuzz/fuzz-artifacts/"$target"-
