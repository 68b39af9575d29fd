#!/usr/bin/env bash
# The sanitizer build's leak suppressions hide what fontconfig keeps, and nothing of ours.
# Usage: check_leak_suppressions.sh <FontconfigLeakCheck> <lsan.supp>
set -u
PROGRAM="$1"
export LSAN_OPTIONS="suppressions=$2:print_suppressions=0"
export ASAN_OPTIONS="detect_leaks=1"

if ! out=$("$PROGRAM" 2>&1); then
    echo "FAILED: fontconfig's own state was reported as a leak:"
    echo "$out" | head -n 20
    exit 1
fi
if out=$("$PROGRAM" leak 2>&1); then
    echo "FAILED: a block of our own, dropped, was not reported"
    exit 1
fi
if ! grep -q "DropABlock" <<<"$out"; then
    echo "FAILED: the report does not name our leak:"
    echo "$out" | head -n 20
    exit 1
fi
echo "PASSED"
