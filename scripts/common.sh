# Shared by the scripts: paths and defaults. Source, don't run.
# A folder's name may end in a line break, which $(...) would drop: a path is read with a dot
# after it, which is then taken off again.
qv_path_into() { # variable, command...
    local out
    out="$("${@:2}" && echo .)" || return 1
    printf -v "$1" '%s' "${out%$'\n.'}"
}
qv_source_dir="${BASH_SOURCE[0]%/*}"
[ "$qv_source_dir" != "${BASH_SOURCE[0]}" ] || qv_source_dir=.
qv_path_into QV_ROOT eval 'cd -- "$qv_source_dir/.." && pwd'
unset qv_source_dir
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
qv_path_into QV_DB_DIR realpath -m -- "${QV_DB_DIR:-$QV_ROOT/.run/db}"
QV_DB_NAME="${QV_DB_NAME:-quorvel}"
[ -z "${QV_DB_SOCKET_DIR:-}" ] || qv_path_into QV_DB_SOCKET_DIR realpath -m -- "$QV_DB_SOCKET_DIR"

# Where the server of QV_DB_DIR listens. A Unix socket's path has room for 107 bytes: under a long
# folder the socket lives in a short folder named after the data folder, and the data folder holds
# a link to it (mysqld.sock). That folder is made in QV_DB_SOCKET_DIR when it is set, else in the
# user's runtime directory (/run/user/<uid>/qv, else /tmp/qv-<uid>). The place depends on the data
# folder, the user and QV_DB_SOCKET_DIR alone (the tests run with a runtime directory of their
# own), so every script finds the server another one started.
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
    [ -n "${QV_DB_SOCKET_DIR:-}" ] && base="$QV_DB_SOCKET_DIR"
    printf '%s/%s/mysqld.sock\n' "$base" "$(printf '%s' "$QV_DB_DIR" | sha256sum | cut -c1-16)"
}
QV_DB_SOCKET="$(qv_db_socket)"

# Whoever can change a folder on the way to the socket can put a server of his own there, which
# would then be given the owner's data and trusted with his work. The socket's folder is the
# user's own, no link, and open to nobody else (0700); outside the data folder so is the folder it
# was made in, /tmp/qv-<uid> or /run/user/<uid>/qv, which another user could have made first (in
# /tmp after every reboot). A folder chosen with QV_DB_SOCKET_DIR is the user's own, no link, and
# open to no other writer.
qv_db_socket_chain() {
    local folder="${QV_DB_SOCKET%/*}"
    QV_DB_CHAIN=("$folder")
    [ "$folder" = "$QV_DB_DIR" ] || QV_DB_CHAIN+=("${folder%/*}")
}

qv_db_refuse() { printf 'db: %s\n' "$*" >&2; }

qv_db_user_name() { id -nu "$1" 2>/dev/null || printf 'uid %s' "$1"; }

# What to do about a folder of the socket's chain that cannot be trusted.
qv_db_folder_help() {
    if [ "$1" = "$QV_DB_DIR" ]; then
        printf 'Choose a data folder of your own with QV_DB_DIR.'
    elif [ "$1" = "${QV_DB_SOCKET_DIR:-}" ]; then
        printf 'Set QV_DB_SOCKET_DIR to a folder of your own that no other user can write to.'
    else
        printf 'Set QV_DB_SOCKET_DIR to a folder of your own for the socket (for example %s), or have its owner or the administrator remove %s.' \
            "QV_DB_SOCKET_DIR=\$HOME/.cache/qv-sockets" "$1"
    fi
}

# Says on stderr why the folder cannot be trusted and what to do, and fails; silent when it can.
# With "mend" an own folder open to others is closed first (not a chosen QV_DB_SOCKET_DIR, which
# may be the user's home).
qv_db_own_folder() {
    local f="$1" mend="${2:-}" owner mode chosen=0
    [ "$f" = "${QV_DB_SOCKET_DIR:-}" ] && chosen=1
    if [ -L "$f" ]; then
        qv_db_refuse "$f is a link, which the server's socket does not follow. $(qv_db_folder_help "$f")"
        return 1
    fi
    if [ ! -d "$f" ]; then
        qv_db_refuse "$f is no folder. $(qv_db_folder_help "$f")"
        return 1
    fi
    owner="$(stat -c %u -- "$f")"
    if [ "$owner" != "$(id -u)" ]; then
        qv_db_refuse "$f belongs to another user ($(qv_db_user_name "$owner")): a server there is not trusted. $(qv_db_folder_help "$f")"
        return 1
    fi
    mode="$(stat -c %a -- "$f")"
    if [ $chosen -eq 1 ]; then
        if (( 8#$mode & 8#022 )); then
            qv_db_refuse "$f (QV_DB_SOCKET_DIR) is writable by other users (mode $mode). $(qv_db_folder_help "$f")"
            return 1
        fi
    elif [ "$mode" != 700 ]; then
        if [ "$mend" = mend ]; then
            chmod 700 -- "$f"
        else
            qv_db_refuse "$f is open to other users (mode $mode): a server there is not trusted. scripts/db start closes it and checks the server."
            return 1
        fi
    fi
}

# Makes the folders of the socket (the user's own, open to nobody else) and closes them, before a
# server is started there. Refuses a link and another user's folder, saying what to do.
qv_db_socket_folder() {
    qv_db_socket_chain
    if [ "$(printf '%s' "$QV_DB_SOCKET" | LC_ALL=C wc -c)" -gt 107 ]; then
        qv_db_refuse "the socket's path $QV_DB_SOCKET is longer than a socket's 107 bytes: choose a shorter QV_DB_SOCKET_DIR."
        return 1
    fi
    local i f
    for ((i = ${#QV_DB_CHAIN[@]} - 1; i >= 0; i--)); do
        f="${QV_DB_CHAIN[i]}"
        if [ ! -e "$f" ] && [ ! -L "$f" ]; then
            if [ "$f" = "${QV_DB_SOCKET_DIR:-}" ]; then mkdir -p -m 700 -- "$f"; else mkdir -m 700 -- "$f"; fi || return 1
        fi
        qv_db_own_folder "$f" mend || return 1
    done
}

# The one check before anything trusts a running server of QV_DB_DIR: the socket's folders as
# qv_db_socket_folder leaves them, the socket the user's own (the server runs as its owner), and
# the data folder's link, where there is one, pointing at this socket. Prints the socket and
# returns 0 when it can be trusted, or 3 when there is no socket; returns 1 with the reason and
# what to do on stderr when it cannot be trusted. scripts/db and the tests' fixture use it.
qv_db_trusted_socket() {
    local link="$QV_DB_DIR/mysqld.sock" target
    if [ "$link" != "$QV_DB_SOCKET" ] && [ -L "$link" ]; then
        qv_path_into target readlink -- "$link"
        if [ "$target" != "$QV_DB_SOCKET" ] && [ -S "$target" ]; then
            qv_db_refuse "$link leads to $target, not to $QV_DB_SOCKET: the server was started with another QV_DB_SOCKET_DIR. Use that one, or stop the server (scripts/db stop) and start it again."
            return 1
        fi
    fi
    qv_db_socket_chain
    local f
    for f in "${QV_DB_CHAIN[@]}"; do
        if [ -e "$f" ] || [ -L "$f" ]; then qv_db_own_folder "$f" || return 1; fi
    done
    if [ ! -e "$QV_DB_SOCKET" ] && [ ! -L "$QV_DB_SOCKET" ]; then
        printf '%s\n' "$QV_DB_SOCKET"
        return 3
    fi
    if [ -L "$QV_DB_SOCKET" ] || [ ! -S "$QV_DB_SOCKET" ]; then
        qv_db_refuse "$QV_DB_SOCKET is no socket: remove it and start the server again (scripts/db start)."
        return 1
    fi
    local owner
    owner="$(stat -c %u -- "$QV_DB_SOCKET")"
    if [ "$owner" != "$(id -u)" ]; then
        qv_db_refuse "the server on $QV_DB_SOCKET was started by another user ($(qv_db_user_name "$owner")) and is not trusted: have it stopped and the socket removed. $(qv_db_folder_help "${QV_DB_SOCKET%/*}")"
        return 1
    fi
    printf '%s\n' "$QV_DB_SOCKET"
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
