#!/bin/sh
# Stands in for an opener in the launcher tests: as a fake xdg-open first on PATH, and as the
# program the test desktop names for text files. Each run leaves one record in
# $TESSARYN_RECORDS, its arguments each ended by a NUL byte (so an argument holding a line feed
# is seen whole), put in place whole, and beside it the startup notification id it was given
# (startup-id-<pid>, empty for none). While the file $TESSARYN_HOLD is missing it stays running,
# as an opened program does (at most 30 s); then it says $TESSARYN_MESSAGE on stderr and ends with
# $TESSARYN_EXIT_STATUS.
out="$TESSARYN_RECORDS/$$"
printf '%s' "${DESKTOP_STARTUP_ID-}" >"$TESSARYN_RECORDS/startup-id-$$"
printf '%s\0' "$@" >"$out.part" && mv "$out.part" "$out"
if [ -n "${TESSARYN_HOLD:-}" ]; then
    tries=0
    while [ ! -e "$TESSARYN_HOLD" ] && [ "$tries" -lt 600 ]; do
        sleep 0.05
        tries=$((tries + 1))
    done
fi
if [ -n "${TESSARYN_MESSAGE:-}" ]; then
    printf '%s\n' "$TESSARYN_MESSAGE" >&2
fi
exit "${TESSARYN_EXIT_STATUS:-0}"
