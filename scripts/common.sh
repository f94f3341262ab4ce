# Shared by the scripts: paths and defaults. Source, don't run.
QV_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
QV_BUILD_DIR="${QV_BUILD_DIR:-$QV_ROOT/build}"
QV_DB_DIR="${QV_DB_DIR:-$QV_ROOT/.run/db}"
QV_DB_NAME="${QV_DB_NAME:-quorvel}"
QV_DB_SOCKET="$QV_DB_DIR/mysqld.sock"

qv_build() {
    local gen=()
    [ -f "$QV_BUILD_DIR/build.ninja" ] || gen=(-G Ninja)
    cmake -S "$QV_ROOT" -B "$QV_BUILD_DIR" "${gen[@]}" -DCMAKE_BUILD_TYPE="${QV_BUILD_TYPE:-RelWithDebInfo}" >/dev/null
    cmake --build "$QV_BUILD_DIR" -j "${QV_JOBS:-$(nproc)}"
}
