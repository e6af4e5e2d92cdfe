#!/bin/bash
# The console's floors, held against its build: each folder of console/
# includes only its own headers and those of the folders its libraries link
# (the USES of its CMakeLists.txt), and links only folders added before it
# in console/CMakeLists.txt, so that no arrow runs up and none closes a
# circle; editors/, dialogue/ and settings/ include only the face,
# console/console.hpp; area/ only the ground floors, pc/ and io/.
#   layers_test.sh SOURCE_DIR
set -u
src=$1
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The folders of console/, from the ground up.
floors=$(sed -n 's/^add_subdirectory(\([a-z]*\))$/\1/p' "$src/console/CMakeLists.txt")
[ -n "$floors" ] || fail "no floors in console/CMakeLists.txt"

# The folders that the libraries of console/$1 link.
uses_of() {
    tr '\n' ' ' < "$src/console/$1/CMakeLists.txt" | grep -o 'USES[^)]*' | tr ' ' '\n' |
        sed -n 's/^vz_\([a-z]*\).*/\1/p' | sort -u | tr '\n' ' '
}

# The console folders that a file includes: "console/X/..." gives X, and
# the face, "console/console.hpp", gives "face".
included_by() {
    sed -n 's|^#include "console/\([a-z_]*\)[/.].*|\1|p' "$1" | sed 's/^console$/face/' | sort -u
}

below=""
for floor in $floors; do
    uses=$(uses_of "$floor")
    for u in $uses; do
        [ "$u" = "$floor" ] && continue
        case " $below " in
            *" $u "*) ;;
            *) fail "console/$floor links $u, which does not stand below it" ;;
        esac
    done
    for f in "$src/console/$floor"/*.cpp "$src/console/$floor"/*.hpp; do
        [ -e "$f" ] || continue
        for inc in $(included_by "$f"); do
            [ "$inc" = "$floor" ] && continue
            case " $uses " in
                *" $inc "*) ;;
                *) fail "${f#"$src"/} includes console/$inc/, which console/$floor does not link" ;;
            esac
        done
    done
    below="$below $floor"
done

# Outside the console: the face alone, and for area/ the ground alone.
for room in editors dialogue settings; do
    for f in "$src/$room"/*.cpp "$src/$room"/*.hpp; do
        [ -e "$f" ] || continue
        for inc in $(included_by "$f"); do
            [ "$inc" = face ] || fail "${f#"$src"/} includes console/$inc/, not the face"
        done
    done
done
for f in "$src/area"/*.cpp "$src/area"/*.hpp; do
    for inc in $(included_by "$f"); do
        case $inc in
            pc | io) ;;
            *) fail "${f#"$src"/} includes console/$inc/, above the ground floors" ;;
        esac
    done
done

[ "$failures" -eq 0 ] && echo "the console's floors hold: $(echo $floors)"
exit $((failures > 0))
