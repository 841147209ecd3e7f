# Makes a folder once, for every run that needs it, even when several start
# together: the first takes a lock and runs the maker, the others wait for it.
# usage: make_once FOLDER LOG WHAT MAKER   (MAKER is a function; its output
# goes to LOG; on failure the script says so in one line and exits 1)
make_once() {
    local folder=$1 log=$2 what=$3 maker=$4
    [ -e "$folder/.ready" ] && return 0
    mkdir -p "$(dirname "$folder")"
    local lock
    exec {lock}>"$folder.lock"
    flock "$lock"
    if [ ! -e "$folder/.ready" ]; then
        if ! "$maker" >"$log" 2>&1; then
            echo "$(basename "$0"): could not make $what $folder; see $log" >&2
            exit 1
        fi
        touch "$folder/.ready"
    fi
    exec {lock}>&-
}
