#!/bin/bash
# Installs the build into a scratch prefix and checks what it holds; then,
# where debhelper and lintian are installed, builds the Debian source and
# binary packages from a copy of the source tree, checks that the source
# package unpacks to that tree and what the binary package holds, and runs
# lintian on both, which must report no error and no warning.
set -euo pipefail
build="$1"
source_dir="$2"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

fail() {
    echo "$*"
    exit 1
}

installed=(bin/vadeziro bin/vadeziro-settings share/man/man1/vadeziro.1
           share/man/man1/vadeziro-settings.1 share/bash-completion/completions/vadeziro
           share/bash-completion/completions/vadeziro-settings libexec/vadeziro/vz-vt-guardian
           lib/vadeziro/make-sample)
cmake --install "$build" --prefix "$scratch/prefix" >/dev/null
for f in "${installed[@]}"; do
    test -e "$scratch/prefix/$f" || fail "not installed: $f"
done

# Everything that names the version says the changelog's.
version="$(dpkg-parsechangelog -l "$source_dir/debian/changelog" -S Version)"
for program in vadeziro vadeziro-settings; do
    # The first line: the name, (in GNU's form the package's name,) the version.
    shown="$("$scratch/prefix/bin/$program" --version | head -n 1)"
    test "${shown%% *}" = "$program" -a "${shown##* }" = "$version" ||
        fail "$program --version says '$shown', not $version"
done
grep -qF "../vadeziro_${version}_*.deb" "$source_dir/README.md" ||
    fail "README.md does not install version $version"

if ! command -v dpkg-buildpackage >/dev/null || ! command -v dh >/dev/null ||
   ! command -v lintian >/dev/null; then
    echo "debhelper or lintian missing: the Debian package is not built"
    exit 0
fi

# The tracked files (and new ones not ignored), as a clean clone holds them.
src="$scratch/src"
mkdir "$src"
if git -C "$source_dir" rev-parse 2>/dev/null; then
    git -C "$source_dir" ls-files -co --exclude-standard -z |
        (cd "$source_dir" && tar --null -cf - -T -) | tar -xf - -C "$src"
else
    tar -C "$source_dir" --exclude=./build --exclude=./demo -cf - . | tar -xf - -C "$src"
fi
# What the source package must give back: the tree without its VCS files.
tree() {
    (cd "$1" && find . -mindepth 1 ! -name '.git*' | LC_ALL=C sort)
}
tree "$src" > "$scratch/tree.expected"
# A developer's tree holds more, which the tarball must leave out.
mkdir -p "$src/build/release" "$src/demo" "$src/obj-x86_64-linux-gnu"
touch "$src/build/release/vadeziro" "$src/demo/VV.EXE" "$src/obj-x86_64-linux-gnu/CMakeCache.txt"

build_package() {
    (cd "$src" && DEB_BUILD_OPTIONS="nocheck parallel=$(nproc)" \
         dpkg-buildpackage "$@" -us -uc >"$scratch/build.log" 2>&1) ||
        { tail -40 "$scratch/build.log"; fail "dpkg-buildpackage $* failed"; }
}

build_package -S
dpkg-source -x "$scratch/vadeziro_$version.dsc" "$scratch/unpacked" >"$scratch/unpack.log" 2>&1 ||
    { cat "$scratch/unpack.log"; fail "dpkg-source -x failed"; }
tree "$scratch/unpacked" > "$scratch/tree.unpacked"
diff -u "$scratch/tree.expected" "$scratch/tree.unpacked" || fail "the source package's tree differs"
while IFS= read -r f; do
    if [ -f "$src/$f" ]; then
        cmp "$src/$f" "$scratch/unpacked/$f" || fail "the source package's $f differs"
    fi
done < "$scratch/tree.expected"

build_package -b
deb="$(ls "$scratch"/vadeziro_"$version"_*.deb)"
contents="$(dpkg-deb -c "$deb")"
for f in ./usr/bin/vadeziro ./usr/bin/vadeziro-settings ./usr/libexec/vadeziro/vz-vt-guardian \
         ./usr/lib/vadeziro/make-sample \
         ./usr/share/man/man1/vadeziro.1.gz \
         ./usr/share/man/man1/vadeziro-settings.1.gz \
         ./usr/share/bash-completion/completions/vadeziro \
         ./usr/share/bash-completion/completions/vadeziro-settings \
         ./usr/share/doc/vadeziro/copyright ./usr/share/doc/vadeziro/changelog.gz \
         ./usr/share/doc/vadeziro/README.md.gz; do
    grep -q " $f\$" <<<"$contents" || fail "not in the package: $f"
done
dpkg-deb -f "$deb" Package Version Multi-Arch Depends Recommends

for changes in "$scratch"/vadeziro_"$version"_*.changes; do
    status=0
    report="$(lintian --pedantic --display-info --fail-on error,warning "$changes" 2>&1)" ||
        status=$?
    echo "lintian --pedantic $(basename "$changes"):"
    echo "${report:-(nothing)}"
    # 2: errors or warnings; any other failure is lintian's own.
    test "$status" -eq 0 || fail "lintian fails on $(basename "$changes") (status $status)"
done
