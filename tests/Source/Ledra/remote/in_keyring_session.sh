#!/bin/sh
# Runs the test program given with its arguments in a D-Bus session of its own with an
# unlocked keyring (gnome-keyring's Secret Service), in a home folder of its own that
# goes at the end, so that the user's own keyrings are never touched.
set -eu
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME="$home"
unset XDG_DATA_HOME XDG_CONFIG_HOME XDG_RUNTIME_DIR
exec dbus-run-session -- sh -c \
    'printf test | gnome-keyring-daemon --unlock --components=secrets >/dev/null && LEDRA_TEST_KEYRING=1 "$@"' \
    keyring-session "$@"
