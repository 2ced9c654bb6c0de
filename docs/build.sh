#!/usr/bin/env bash
# docs/build.sh GENERATOR OUTDIR: the API reference into OUTDIR/html.
# GENERATOR is the built parleybot_surface_reference, which writes the page
# of the published surface from its descriptor table. Run from anywhere;
# fails (non-zero) on any Doxygen warning.
set -euo pipefail
generator=$(realpath "$1")
out=$(realpath -m "$2")
cd "$(dirname "$0")/.."
mkdir -p "$out/pages"
"$generator" > "$out/pages/surface_reference.md"
PARLEYBOT_DOCS_PAGES="$out/pages" PARLEYBOT_DOCS_OUT="$out" doxygen docs/Doxyfile
echo "API reference: $out/html/index.html"
