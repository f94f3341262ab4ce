# Shared by the scripts: paths and defaults. Source, don't run.
QV_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# QV_SANITIZE=1 builds with AddressSanitizer and UndefinedBehaviorSanitizer, in a folder of its own.
# Without an explicit QV_BUILD_DIR the folder follows QV_SANITIZE when qv_build runs, so setting it
# after sourcing this file never mixes both builds in one folder.
QV_BUILD_DIR_SET="${QV_BUILD_DIR:+1}"
qv_default_build_dir() {
    if [ -n "$QV_BUILD_DIR_SET" ]; then return; fi
    if [ "${QV_SANITIZE:-0}" = 1 ]; then
        QV_BUILD_DIR="$QV_ROOT/build-sanitize"
    else
        QV_BUILD_DIR="$QV_ROOT/build"
    fi
}
qv_default_build_dir
QV_DB_DIR="${QV_DB_DIR:-$QV_ROOT/.run/db}"
QV_DB_NAME="${QV_DB_NAME:-quorvel}"
QV_DB_SOCKET="$QV_DB_DIR/mysqld.sock"
# The private server's only account is the operating-system user, admitted through the socket.
QV_DB_USER="${QV_DB_USER:-$(id -un)}"

# Configures only a new build folder or one built with other options: afterwards Ninja runs
# CMake again by itself when a CMakeLists file changes or a source folder gains or loses a file,
# so a build with nothing changed does nothing. Targets given as arguments are built alone (with
# what they depend on); without any, everything is built.
qv_build() {
    qv_default_build_dir
    local type="${QV_BUILD_TYPE:-RelWithDebInfo}" sanitize=OFF cache="$QV_BUILD_DIR/CMakeCache.txt"
    [ "${QV_SANITIZE:-0}" = 1 ] && sanitize=ON
    if [ ! -f "$QV_BUILD_DIR/build.ninja" ] || ! grep -qx "CMAKE_BUILD_TYPE:STRING=$type" "$cache" ||
        ! grep -qx "QV_SANITIZE:BOOL=$sanitize" "$cache"; then
        local gen=()
        [ -f "$cache" ] || gen=(-G Ninja)
        cmake -S "$QV_ROOT" -B "$QV_BUILD_DIR" "${gen[@]}" -DCMAKE_BUILD_TYPE="$type" \
            -DQV_SANITIZE="$sanitize" >/dev/null
    fi
    local targets=()
    [ $# -gt 0 ] && targets=(--target "$@")
    cmake --build "$QV_BUILD_DIR" -j "${QV_JOBS:-$(nproc)}" "${targets[@]}"
}
