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
# PAGES in the environment changes the size of the site (default 10000).
set -euo pipefail

source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${1:-build-bench}
[[ $build_dir == /* ]] || build_dir="$source_dir/$build_dir"
fetch_baseline="$build_dir/bench/fetch_baseline"
read_site="$build_dir/bench/read_site"
pages=${PAGES:-10000}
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
mkdir -p "$work/nginx/logs" "$work/nginx/temp"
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
    }
}
EOF
"$nginx" -p "$work/nginx/" -c "$work/nginx/nginx.conf" -e "$work/nginx/logs/error.log" &
nginx_pid=$!
base="http://127.0.0.1:$port"
for _ in $(seq 100); do
    if curl -s -o /dev/null --noproxy '*' "$base/index.html"; then
        break
    fi
    if ! kill -0 "$nginx_pid" 2>/dev/null; then
        echo "web_bench: nginx did not start:" >&2
        cat "$work/nginx/logs/error.log" >&2 || true
        nginx_pid=
        exit 1
    fi
    sleep 0.1
done
curl -sf -o /dev/null --noproxy '*' "$base/index.html" ||
    { echo "web_bench: nginx does not answer on $base" >&2; exit 1; }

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

# Rows of the table: program, N, pages, seconds of each run, best seconds, pages/s, peak KB.
rows=()
declare -A best_rate best_log

# best_of NAME N LOG_PREFIX: the row for the better of the runs logged as LOG_PREFIX.<run>.
best_of() {
    local name=$1 n=$2 prefix=$3 best= best_run= times=() run seconds count
    for run in $(seq "$runs"); do
        seconds=$(figure "$prefix.$run" seconds)
        times+=("${seconds:--}")
        if [[ -n $seconds ]] && { [[ -z $best ]] || awk -v a="$seconds" -v b="$best" 'BEGIN { exit !(a < b) }'; }; then
            best=$seconds
            best_run=$run
        fi
    done
    if [[ -z $best ]]; then
        rows+=("$(printf '%-15s %3s %7s %9s %9s %9s %10s %10s' "$name" "$n" - "${times[@]}" - - -)")
        return
    fi
    count=$(figure "$prefix.$best_run" URLs)
    [[ -n $count ]] || count=$(figure "$prefix.$best_run" pages)
    [[ -n $count ]] || count=$(figure "$prefix.$best_run" nodes)
    local rate peak
    rate=$(awk -v c="$count" -v s="$best" 'BEGIN { printf "%.0f", (s > 0 ? c / s : 0) }')
    peak=$(figure "$prefix.$best_run" "peak memory")
    best_rate["$name/$n"]=$rate
    best_log["$name/$n"]=$prefix.$best_run
    rows+=("$(printf '%-15s %3s %7s %9s %9s %9s %10s %10s' "$name" "$n" "$count" "${times[@]}" "$best" "$rate" "${peak:--}")")
}

for n in 4 9; do
    for run in $(seq "$runs"); do
        log="$work/baseline.$n.$run"
        echo "web_bench: fetch_baseline --connections $n (run $run)" >&2
        if ! "$fetch_baseline" --connections "$n" "$work/urls.txt" 2>"$log"; then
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
if ! timeout "$read_timeout" "$read_site" --agents 1 "$base/f000/index.html" >/dev/null 2>"$probe" ||
    ! grep -q '^seconds ' "$probe"; then
    url_mode=
    echo "web_bench: read_site: URL mode not available:" >&2
    sed 's/^/    /' "$probe" >&2
fi
if [[ -n $url_mode ]]; then
    for n in 4 9; do
        for run in $(seq "$runs"); do
            log="$work/read_site.$n.$run"
            echo "web_bench: read_site --agents $n (run $run)" >&2
            if ! timeout "$read_timeout" "$read_site" --agents "$n" "$base/" >/dev/null 2>"$log"; then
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
printf '%-15s %3s %7s %9s %9s %9s %10s %10s\n' program N pages "run 1 s" "run 2 s" "best s" "pages/s" "peak KB"
printf '%s\n' "${rows[@]}"
if [[ -n $url_mode ]]; then
    for n in 4 9; do
        reader=${best_rate["read_site/$n"]:-}
        plain=${best_rate["fetch_baseline/$n"]:-}
        if [[ -n $reader && -n $plain && $plain != 0 ]]; then
            awk -v r="$reader" -v p="$plain" -v n="$n" 'BEGIN {
                printf "read_site/fetch_baseline at %d: %.2f (goal at least 0.50)\n", n, r / p }'
        fi
    done
    for n in 4 9; do
        if [[ -n ${best_log["read_site/$n"]:-} ]]; then
            echo
            echo "read_site's own report, best run with $n agents:"
            sed 's/^/    /' "${best_log["read_site/$n"]}"
        fi
    done
else
    echo "read_site: URL mode not available"
fi
