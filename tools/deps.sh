# Installs the Debian packages the build and the tests need, when missing.
# Sourced by tools/demo and tools/test.

vz_packages=(g++ cmake ninja-build pkgconf libncurses-dev libtomlplusplus-dev
             libvterm-dev libgtest-dev libbenchmark-dev clang libclang-rt-dev mandoc dpkg-dev file jq git
             debhelper lintian python3)

vz_install_missing() {
    local missing=() p
    for p in "${vz_packages[@]}"; do
        [ "$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null)" = "install ok installed" ] || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -eq 0 ]; then
        echo "Installing: ${missing[*]}"
        DEBIAN_FRONTEND=noninteractive apt-get update -qq &&
            DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
    else
        echo "Missing packages. Install them with:" >&2
        echo "  sudo apt-get install -y ${missing[*]}" >&2
        return 1
    fi
}
