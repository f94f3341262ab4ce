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
QV_DB_DIR="$(realpath -m "${QV_DB_DIR:-$QV_ROOT/.run/db}")"
QV_DB_NAME="${QV_DB_NAME:-quorvel}"

# Where the server of QV_DB_DIR listens. A Unix socket's path has room for 107 bytes: under a long
# folder the socket lives in a short folder of the user's runtime directory instead
# (/run/user/<uid>/qv, else /tmp/qv-<uid>), named after the data folder, and the data folder
# holds a link to it (mysqld.sock), which the tests' fixture follows. The place depends on the
# data folder and the user alone, not on the environment (the tests run with a runtime directory
# of their own), so every script finds the server another one started.
qv_db_socket() {
    local socket="$QV_DB_DIR/mysqld.sock"
    if [ "$(printf '%s' "$socket" | LC_ALL=C wc -c)" -le 107 ]; then
        printf '%s\n' "$socket"
        return
    fi
    local uid base
    uid="$(id -u)"
    base="/tmp/qv-$uid"
    [ -d "/run/user/$uid" ] && [ -O "/run/user/$uid" ] && [ -w "/run/user/$uid" ] && base="/run/user/$uid/qv"
    printf '%s/%s/mysqld.sock\n' "$base" "$(printf '%s' "$QV_DB_DIR" | sha256sum | cut -c1-16)"
}
QV_DB_SOCKET="$(qv_db_socket)"

# Makes the folder of a socket outside the data folder: the user's own, open to nobody else, also
# the shared /tmp one's parent, which another user could have made first.
qv_db_socket_folder() {
    local folder parent f
    folder="$(dirname "$QV_DB_SOCKET")"
    [ "$folder" = "$QV_DB_DIR" ] && return 0
    parent="$(dirname "$folder")"
    for f in "$parent" "$folder"; do
        mkdir -p -m 700 "$f"
        if [ -L "$f" ] || [ ! -O "$f" ]; then
            echo "db: $f is not this user's own folder" >&2
            return 1
        fi
        chmod 700 "$f"
    done
}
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
