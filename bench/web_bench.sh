#!/usr/bin/env bash
# web_bench.sh: reads a generated 10,000-page site served by nginx on loopback with read_site,
# beside a plain libcurl fetch of the same files with as many connections, in one run.
#
#     bench/web_bench.sh [BUILD_DIR]
#
# BUILD_DIR (default build-bench, relative to the source tree) must hold bench/fetch_baseline
# and bench/read_site:
#     cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSITE_BUILD_GUI=OFF
#     cmake --build build-bench --target fetch_baseline read_site
# Each figure is the better of two runs. nginx is stopped on exit, whatever the exit.
# PAGES in the environment changes the size of the site (default 10000), COUNTS the connection
# and agent counts tried (default "4 9").
set -euo pipefail

source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${1:-build-bench}
[[ $build_dir == /* ]] || build_dir="$source_dir/$build_dir"
fetch_baseline="$build_dir/bench/fetch_baseline"
read_site="$build_dir/bench/read_site"
pages=${PAGES:-10000}
read -r -a counts <<<"${COUNTS:-4 9}"
runs=2
read_timeout=600

for program in "$fetch_baseline" "$read_site"; do
    if [[ ! -x $program ]]; then
        echo "web_bench: $program is missing; build it with" >&2
        echo "    cmake --build $build_dir --target fetch_baseline read_site" >&2
        exit 1
    fi
done
nginx=$(command -v nginx || true)
[[ -n $nginx ]] || nginx=/usr/sbin/nginx
if [[ ! -x $nginx ]]; then
    echo "web_bench: nginx is not installed (apt-get install nginx-light)" >&2
    exit 1
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/web_bench.XXXXXX")
nginx_pid=
stop_nginx() {
    if [[ -n $nginx_pid ]]; then
        kill "$nginx_pid" 2>/dev/null || true
        wait "$nginx_pid" 2>/dev/null || true
        nginx_pid=
    fi
}
clean_up() {
    stop_nginx
    rm -rf "$work"
}
trap clean_up EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

echo "web_bench: writing a $pages-page site" >&2
python3 "$source_dir/bench/make_site.py" --pages "$pages" "$work/site"

port=$(python3 -c 'import socket
s = socket.socket()
s.bind(("127.0.0.1", 0))
print(s.getsockname()[1])')

# The master process runs as whoever runs this; as root its workers would otherwise drop to
# nobody, which cannot read the private temporary folder.
user_line=
if [[ $(id -u) -eq 0 ]]; then
    user_line="user root;"
fi
mkdir -p "$work/nginx/logs" "$work/nginx/temp" "$work/probe"
# A one-page site beside the real one, linked from nowhere: a cheap test of read_site's URL mode.
echo '<html><head><title>Probe</title></head><body><p>probe</p></body></html>' >"$work/probe/index.html"
cat >"$work/nginx/nginx.conf" <<EOF
$user_line
daemon off;
worker_processes 2;
pid logs/nginx.pid;
error_log logs/error.log warn;
events {
    worker_connections 1024;
}
http {
    include /etc/nginx/mime.types;
    default_type application/octet-stream;
    access_log off;
    sendfile on;
    tcp_nopush on;
    keepalive_timeout 65;
    keepalive_requests 1000000;
    client_body_temp_path temp/body;
    proxy_temp_path temp/proxy;
    fastcgi_temp_path temp/fastcgi;
    uwsgi_temp_path temp/uwsgi;
    scgi_temp_path temp/scgi;
    server {
        listen 127.0.0.1:$port;
        server_name localhost;
        root $work/site;
        index index.html;
        location /web_bench_probe/ {
            alias $work/probe/;
        }
        location = /web_bench_status {
            stub_status;
        }
    }
}
EOF
"$nginx" -p "$work/nginx/" -c "$work/nginx/nginx.conf" -e "$work/nginx/logs/error.log" &
nginx_pid=$!
base="http://127.0.0.1:$port"
# Another server may hold the port by now: only the probe page's own text shows it is ours.
probe_text=$(cat "$work/probe/index.html")
serving=
for _ in $(seq 100); do
    if ! kill -0 "$nginx_pid" 2>/dev/null; then
        echo "web_bench: nginx did not start:" >&2
        cat "$work/nginx/logs/error.log" >&2 || true
        nginx_pid=
        exit 1
    fi
    if [[ $(curl -s --noproxy '*' "$base/web_bench_probe/index.html" || true) == "$probe_text" ]]; then
        serving=yes
        break
    fi
    sleep 0.1
done
[[ -n $serving ]] || { echo "web_bench: nginx does not answer on $base" >&2; exit 1; }

# Every file of the site, as the reader finds them by following the links.
(cd "$work/site" && find . -type f | LC_ALL=C sort | sed "s|^\./|$base/|") >"$work/urls.txt"
url_count=$(wc -l <"$work/urls.txt")
echo "web_bench: nginx on $base serving $url_count files" >&2

# figure FILE KEY: the first number after "KEY " at the start of a line of FILE.
figure() {
    awk -v key="$2" 'index($0, key " ") == 1 {
        rest = substr($0, length(key) + 2)
        if (match(rest, /^[0-9.]+/)) { print substr(rest, 1, RLENGTH); exit }
    }' "$1"
}

# accepted: the connections nginx has accepted so far; the request asking opens one itself.
accepted() {
    curl -s --noproxy '*' "$base/web_bench_status" | awk 'NR == 3 { print $1; exit }'
}

# run_logged LOG COMMAND...: runs COMMAND with its standard error in LOG, then adds to LOG the
# connections the server accepted meanwhile, to show whether the program kept them alive.
run_logged() {
    local log=$1 before after rc=0
    shift
    before=$(accepted)
    "$@" >/dev/null 2>"$log" || rc=$?
    after=$(accepted)
    if [[ -n $before && -n $after ]]; then
        echo "server connections $((after - before - 1))" >>"$log"
    fi
    return "$rc"
}

# Rows of the table: program, N, pages, seconds of each run, best seconds, pages/s, peak KB,
# connections the server accepted during the run.
rows=()
declare -A best_seconds best_log

# best_of NAME N LOG_PREFIX: the row for the better of the runs logged as LOG_PREFIX.<run>.
best_of() {
    local name=$1 n=$2 prefix=$3 best='' best_run='' times=() run seconds count
    for run in $(seq "$runs"); do
        seconds=$(figure "$prefix.$run" seconds)
        times+=("${seconds:--}")
        if [[ -n $seconds ]] && { [[ -z $best ]] || awk -v a="$seconds" -v b="$best" 'BEGIN { exit !(a < b) }'; }; then
            best=$seconds
            best_run=$run
        fi
    done
    if [[ -z $best ]]; then
        rows+=("$(printf '%-15s %3s %7s %9s %9s %9s %10s %10s %6s' "$name" "$n" - "${times[@]}" - - - -)")
        return
    fi
    count=$(figure "$prefix.$best_run" URLs)
    [[ -n $count ]] || count=$(figure "$prefix.$best_run" pages)
    [[ -n $count ]] || count=$(figure "$prefix.$best_run" nodes)
    local rate peak connects
    rate=$(awk -v c="$count" -v s="$best" 'BEGIN { printf "%.0f", (s > 0 ? c / s : 0) }')
    peak=$(figure "$prefix.$best_run" "peak memory")
    connects=$(figure "$prefix.$best_run" "server connections")
    best_seconds["$name/$n"]=$best
    best_log["$name/$n"]=$prefix.$best_run
    rows+=("$(printf '%-15s %3s %7s %9s %9s %9s %10s %10s %6s' "$name" "$n" "$count" "${times[@]}" "$best" "$rate" "${peak:--}" "${connects:--}")")
}

for n in "${counts[@]}"; do
    for run in $(seq "$runs"); do
        log="$work/baseline.$n.$run"
        echo "web_bench: fetch_baseline --connections $n (run $run)" >&2
        if ! run_logged "$log" "$fetch_baseline" --connections "$n" "$work/urls.txt"; then
            echo "web_bench: fetch_baseline failed:" >&2
            cat "$log" >&2
            exit 1
        fi
    done
    best_of fetch_baseline "$n" "$work/baseline.$n"
done

# read_site reads a URL only once its URL mode is there; a folder-only build says the URL is not
# a folder. Either way the baseline figures still stand.
url_mode=yes
probe="$work/read_site.probe"
if ! timeout "$read_timeout" "$read_site" --agents 1 "$base/web_bench_probe/" >/dev/null 2>"$probe" ||
    ! grep -q '^seconds ' "$probe"; then
    url_mode=
    echo "web_bench: read_site: URL mode not available:" >&2
    sed 's/^/    /' "$probe" >&2
fi
if [[ -n $url_mode ]]; then
    for n in "${counts[@]}"; do
        for run in $(seq "$runs"); do
            log="$work/read_site.$n.$run"
            echo "web_bench: read_site --agents $n (run $run)" >&2
            if ! run_logged "$log" timeout "$read_timeout" "$read_site" --agents "$n" "$base/"; then
                echo "web_bench: read_site --agents $n failed or took over ${read_timeout}s:" >&2
                cat "$log" >&2
                : >"$log"
            fi
        done
        best_of read_site "$n" "$work/read_site.$n"
    done
fi

echo
echo "Site: $pages pages, $url_count files, nginx on $base; best of $runs runs"
printf '%-15s %3s %7s %9s %9s %9s %10s %10s %6s\n' program N pages "run 1 s" "run 2 s" "best s" "pages/s" "peak KB" conns
printf '%s\n' "${rows[@]}"
if [[ -n $url_mode ]]; then
    for n in "${counts[@]}"; do
        reader=${best_seconds["read_site/$n"]:-}
        plain=${best_seconds["fetch_baseline/$n"]:-}
        if [[ -n $reader && -n $plain ]]; then
            awk -v r="$reader" -v p="$plain" -v n="$n" 'BEGIN {
                printf "read_site at %d reaches %.2f of the plain fetch (its seconds over read_site'"'"'s; goal at least 0.50)\n", n, (r > 0 ? p / r : 0) }'
        fi
    done
    for n in "${counts[@]}"; do
        if [[ -n ${best_log["read_site/$n"]:-} ]]; then
            echo
            echo "read_site's own report, best run with $n agents:"
            sed 's/^/    /' "${best_log["read_site/$n"]}"
        fi
    done
else
    echo "read_site: URL mode not available"
fi
