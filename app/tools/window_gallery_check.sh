#!/bin/sh
# Runs the window gallery (its path is the one argument) into a fresh folder and checks
# that it wrote, and named, a PNG picture of every window of the program. The gallery reads
# each picture back itself; this list is kept apart from its own so that a window dropped
# from the gallery is noticed too.
set -eu

tool=$1
expected="status-line.png menu.png language-menu.png translation.png custom-commands.png
feedback.png auto-start.png first-run.png popup.png"
png_signature=89504e470d0a1a0a

out=$(mktemp -d "${TMPDIR:-/tmp}/window-gallery-check.XXXXXX")
trap 'rm -rf "$out"' EXIT

if ! written=$("$tool" "$out"); then
    echo "window_gallery failed; it said it wrote:" >&2
    echo "$written" >&2
    exit 1
fi

failed=0
for name in $expected; do
    file=$out/$name
    if [ ! -s "$file" ]; then
        echo "missing or empty: $name" >&2
        failed=1
        continue
    fi
    signature=$(head -c 8 "$file" | od -An -tx1 | tr -d ' \n')
    if [ "$signature" != "$png_signature" ]; then
        echo "not a PNG file: $name (starts with $signature)" >&2
        failed=1
    fi
    if ! printf '%s\n' "$written" | grep -qxF "$file"; then
        echo "written but not named on the output: $name" >&2
        failed=1
    fi
done
[ "$failed" -eq 0 ] && echo "all $(echo $expected | wc -w) pictures written"
exit "$failed"
