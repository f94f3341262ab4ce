#!/bin/sh
# Runs one compile through the compiler cache. A precompiled header is always made from scratch:
# GCC would otherwise read the previous .gch beside it while making the new one, and the result
# (and the cache key of everything compiled with it) would differ from a fresh build folder's.
prev=
for arg in "$@"; do
    if [ "$prev" = -o ]; then
        case "$arg" in *.gch) rm -f "$arg" ;; esac
    fi
    prev=$arg
done
exec "$@"
