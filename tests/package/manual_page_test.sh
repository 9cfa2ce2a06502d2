#!/bin/sh
# Formats one manual page as man does and fails on any warning of groff's: manual_page_test.sh PAGE.1
command -v groff >/dev/null || { echo "SKIP: groff is not installed (scripts/test installs it)"; exit 77; }
warnings=$(groff -ww -man -z "$1" 2>&1)
[ -z "$warnings" ] || { echo "$warnings"; exit 1; }
