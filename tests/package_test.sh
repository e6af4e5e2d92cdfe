#!/bin/bash
# Installs the build into a scratch prefix and checks what it holds; then,
# where debhelper and lintian are installed, builds the Debian package from a
# copy of the source tree, checks its contents, and runs lintian on it, which
# must report no error and no warning.
set -euo pipefail
build="$1"
source_dir="$2"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

installed=(bin/vadeziro bin/vadeziro-settings share/man/man1/vadeziro.1
           share/man/man1/vadeziro-settings.1 share/bash-completion/completions/vadeziro-settings)
cmake --install "$build" --prefix "$scratch/prefix" >/dev/null
for f in "${installed[@]}"; do
    test -e "$scratch/prefix/$f" || { echo "not installed: $f"; exit 1; }
done
"$scratch/prefix/bin/vadeziro-settings" --version

if ! command -v dpkg-buildpackage >/dev/null || ! command -v dh >/dev/null ||
   ! command -v lintian >/dev/null; then
    echo "debhelper or lintian missing: the Debian package is not built"
    exit 0
fi

# The tracked files (and new ones not ignored), as a clean clone holds them.
mkdir "$scratch/src"
if git -C "$source_dir" rev-parse 2>/dev/null; then
    git -C "$source_dir" ls-files -co --exclude-standard -z |
        (cd "$source_dir" && tar --null -cf - -T -) | tar -xf - -C "$scratch/src"
else
    tar -C "$source_dir" --exclude=./build --exclude=./demo -cf - . | tar -xf - -C "$scratch/src"
fi
(cd "$scratch/src" &&
     DEB_BUILD_OPTIONS="nocheck parallel=$(nproc)" dpkg-buildpackage -b -us -uc >"$scratch/build.log" 2>&1) ||
    { tail -40 "$scratch/build.log"; exit 1; }

deb="$(ls "$scratch"/vadeziro_*.deb)"
contents="$(dpkg-deb -c "$deb")"
for f in ./usr/bin/vadeziro ./usr/bin/vadeziro-settings ./usr/share/man/man1/vadeziro.1.gz \
         ./usr/share/man/man1/vadeziro-settings.1.gz \
         ./usr/share/bash-completion/completions/vadeziro-settings \
         ./usr/share/doc/vadeziro/copyright ./usr/share/doc/vadeziro/changelog.Debian.gz; do
    grep -q " $f\$" <<<"$contents" || { echo "not in the package: $f"; exit 1; }
done
dpkg-deb -f "$deb" Package Version Depends

report="$(lintian --pedantic --display-info "$deb" 2>&1)" || true
echo "lintian --pedantic:"
echo "${report:-(nothing)}"
if grep -qE '^[EW]: ' <<<"$report"; then
    echo "lintian reports errors or warnings"
    exit 1
fi
