#!/bin/bash
# Installs the build into a scratch prefix and builds the Debian package,
# then checks that each holds both programs and both manual pages.
set -euo pipefail
build="$1"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

cmake --install "$build" --prefix "$scratch/prefix" >/dev/null
for f in bin/vadeziro bin/vadeziro-settings share/man/man1/vadeziro.1 share/man/man1/vadeziro-settings.1 \
         share/bash-completion/completions/vadeziro-settings; do
    test -e "$scratch/prefix/$f" || { echo "not installed: $f"; exit 1; }
done
"$scratch/prefix/bin/vadeziro-settings" --version

(cd "$scratch" && cpack -G DEB --config "$build/CPackConfig.cmake" >/dev/null)
deb="$(ls "$scratch"/vadeziro_*.deb)"
contents="$(dpkg-deb -c "$deb")"
for f in ./usr/bin/vadeziro ./usr/bin/vadeziro-settings ./usr/share/man/man1/vadeziro.1 ./usr/share/man/man1/vadeziro-settings.1; do
    grep -q " $f\$" <<<"$contents" || { echo "not in the package: $f"; exit 1; }
done
dpkg-deb -f "$deb" Package Version Depends
