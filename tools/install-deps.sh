#!/bin/sh
# Installs the Debian 12 packages Varnel needs to build, test and run, and only
# those that are missing. Runs apt through sudo when not started as root.
set -eu

# The third line makes the Debian package (dpkg-dev reads the binaries'
# dependencies) and checks it and its desktop files; locales lets the tests
# build a decimal-comma locale. On the last, libmosquitto-dev (found through
# pkg-config) is varnel-log's MQTT client, EPL-2.0 or EDL-1.0, taken under the
# BSD-style EDL; the broker, Python's client, openssl (a CA of the tests'
# own) and InfluxDB (it reads the line protocol back) are for the tests.
packages="cmake g++ make qt6-base-dev qt6-base-dev-tools qt6-serialport-dev qt6-svg-dev
libgl-dev libbenchmark-dev fonts-dejavu-core fonts-wqy-microhei libkissfft-dev
dpkg-dev desktop-file-utils appstream lintian man-db locales
pkg-config libmosquitto-dev mosquitto python3-paho-mqtt openssl influxdb"

missing=""
for p in $packages; do
    status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
    case "$status" in
        *"install ok installed"*) ;;
        *) missing="$missing $p" ;;
    esac
done

[ -n "$missing" ] || exit 0

if [ "$(id -u)" -eq 0 ]; then
    as_root=""
else
    as_root="sudo"
fi
echo "Installing:$missing"
$as_root apt-get update
# shellcheck disable=SC2086
DEBIAN_FRONTEND=noninteractive $as_root apt-get install -y --no-install-recommends $missing
