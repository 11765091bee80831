#!/usr/bin/env bash
# web_bench.sh: reads a generated 10,000-page site served by nginx on loopback with read_site,
# beside a plain libcurl fetch of the same files with as many connections, in one run; and the
# same files fetched by the engine's reader alone, beside plain libcurl.
#
#     bench/web_bench.sh [BUILD_DIR]
#
# BUILD_DIR (default build/release, relative to the source tree) must hold bench/fetch_baseline
# and bench/read_site:
#     cmake --preset release
#     cmake --build build/release --target fetch_baseline read_site
# The site has broken links of every kind: missing pages and images, absolute links to missing
# pages of its own server, and external links that answer 404, that the server closes without
# an answer, to ports that refuse, to a name that does not resolve and over TLS to a server that
# speaks none. read_site checks the external links after reading (--list), and its listing is
# compared with the links make_site.py seeded, over HTTP and once more from the folder itself
# with the server as its Internet site root (--site-root). A listing that differs fails the run.
# Each figure is the better of two runs. nginx is stopped on exit, whatever the exit.
# PAGES in the environment changes the size of the site (default 10000), COUNTS the connection
# and agent counts tried (default "4 9").
set -euo pipefail

source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${1:-build/release}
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

# free_port: a port on 127.0.0.1 that nothing listens on right now.
free_port() {
    python3 -c 'import socket
s = socket.socket()
s.bind(("127.0.0.1", 0))
print(s.getsockname()[1])'
}
port=$(free_port)
external_port=$(free_port)
refused_ports=("$(free_port)" "$(free_port)")
base="http://127.0.0.1:$port"
external="http://127.0.0.1:$external_port"

echo "web_bench: writing a $pages-page site" >&2
python3 "$source_dir/bench/make_site.py" --pages "$pages" --site-url "$base" \
    --external-server "$external" --refused "http://127.0.0.1:${refused_ports[0]}" \
    --refused "http://127.0.0.1:${refused_ports[1]}" --unresolvable "no-such-host.invalid" \
    --broken-list "$work/seeded.txt" "$work/site"

# The master process runs as whoever runs this; as root its workers would otherwise drop to
# nobody, which cannot read the private temporary folder.
user_line=
if [[ $(id -u) -eq 0 ]]; then
    user_line="user root;"
fi
mkdir -p "$work/nginx/logs" "$work/nginx/temp" "$work/probe"
# A one-page site beside the real one, linked from nowhere: it shows that the server answering
# on the port is this nginx.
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
    # The other server the site's external links point to.
    server {
        listen 127.0.0.1:$external_port;
        location /ok/ {
            default_type text/html;
            return 200 "<html><body>ok</body></html>";
        }
        location /reset/ {
            return 444;
        }
        location / {
            return 404;
        }
    }
}
EOF
"$nginx" -p "$work/nginx/" -c "$work/nginx/nginx.conf" -e "$work/nginx/logs/error.log" &
nginx_pid=$!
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

# run_logged LOG COMMAND...: runs COMMAND with its standard error in LOG and its output in
# LOG.out, then adds to LOG the connections nginx accepted meanwhile (those of the external
# links' server included), to show whether the program kept them alive.
run_logged() {
    local log=$1 before after rc=0
    shift
    before=$(accepted)
    "$@" >"$log.out" 2>"$log" || rc=$?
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

# check_listing NAME LISTING PREFIX: compares read_site's --list output with the broken links
# make_site.py seeded, the site's own addresses (beginning with PREFIX) made relative to it. A
# folder read calls a missing file "missing" where a server says 404.
listing_failed=
check_listing() {
    local name=$1 listing=$2 prefix=$3 normal="$2.normal"
    awk -F '\t' -v OFS='\t' -v prefix="$prefix" '
        function relative(a) { return index(a, prefix) == 1 ? substr(a, length(prefix) + 1) : a }
        { $1 = relative($1); $2 = relative($2); if ($3 == "missing") $3 = "404"; print }' \
        "$listing" | LC_ALL=C sort >"$normal"
    if cmp -s "$normal" "$work/seeded.txt"; then
        listings+=("$name: every one of the $(wc -l <"$work/seeded.txt") seeded broken links listed, nothing else")
    else
        listing_failed=yes
        listings+=("$name: the listing differs from the seeded broken links (< seeded, > listed):")
        listings+=("$(diff "$work/seeded.txt" "$normal" | grep '^[<>]' | head -20 | sed 's/^/    /')")
    fi
}
listings=()

for n in "${counts[@]}"; do
    for run in $(seq "$runs"); do
        log="$work/baseline.$n.$run"
        echo "web_bench: fetch_baseline --connections $n (run $run)" >&2
        if ! run_logged "$log" "$fetch_baseline" --connections "$n" "$work/urls.txt"; then
            echo "web_bench: fetch_baseline failed:" >&2
            cat "$log" >&2
            exit 1
        fi
        log="$work/reader.$n.$run"
        echo "web_bench: fetch_baseline --reader --connections $n (run $run)" >&2
        if ! run_logged "$log" "$fetch_baseline" --reader --connections "$n" "$work/urls.txt"; then
            echo "web_bench: fetch_baseline --reader failed:" >&2
            cat "$log" >&2
            exit 1
        fi
    done
    best_of fetch_baseline "$n" "$work/baseline.$n"
    best_of "engine reader" "$n" "$work/reader.$n"
done

for n in "${counts[@]}"; do
    for run in $(seq "$runs"); do
        log="$work/read_site.$n.$run"
        echo "web_bench: read_site --agents $n (run $run)" >&2
        if ! run_logged "$log" timeout "$read_timeout" "$read_site" --list --agents "$n" "$base/"; then
            echo "web_bench: read_site --agents $n failed or took over ${read_timeout}s:" >&2
            cat "$log" >&2
            : >"$log"
        fi
    done
    best_of read_site "$n" "$work/read_site.$n"
    if [[ -n ${best_log["read_site/$n"]:-} ]]; then
        check_listing "read_site over HTTP, $n agents" "${best_log["read_site/$n"]}.out" "$base/"
    else
        listing_failed=yes
    fi
done

# The same site from its folder, the server being its Internet site root: the absolute links to
# the server are files of the folder, so the listing is the same.
n=${counts[-1]}
folder_log="$work/read_folder.$n"
echo "web_bench: read_site --agents $n --site-root $base (the folder)" >&2
if run_logged "$folder_log" timeout "$read_timeout" "$read_site" --list --agents "$n" \
    --site-root "$base" "$work/site"; then
    check_listing "read_site from the folder, $n agents" "$folder_log.out" "$work/site/"
else
    echo "web_bench: read_site from the folder failed:" >&2
    cat "$folder_log" >&2
    listing_failed=yes
fi

echo
echo "Site: $pages pages, $url_count files, nginx on $base; best of $runs runs"
printf '%-15s %3s %7s %9s %9s %9s %10s %10s %6s\n' program N pages "run 1 s" "run 2 s" "best s" "pages/s" "peak KB" conns
printf '%s\n' "${rows[@]}"
# ratio NAME N AGAINST: how NAME's best seconds at N compare with AGAINST's, beside the goal:
# at least half the speed of plain libcurl.
ratio() {
    local mine=${best_seconds["$1/$2"]:-} plain=${best_seconds["$3/$2"]:-}
    if [[ -n $mine && -n $plain ]]; then
        awk -v r="$mine" -v p="$plain" -v n="$2" -v who="$1" -v whom="$3" 'BEGIN {
            printf "%s at %d reaches %.2f of %s (its seconds over %s'"'"'s; goal at least 0.50)\n",
                who, n, (r > 0 ? p / r : 0), whom, who }'
    fi
}
for n in "${counts[@]}"; do
    ratio "engine reader" "$n" fetch_baseline
    ratio read_site "$n" fetch_baseline
done
echo "(read_site's seconds are the read itself; its external-link phase is timed on its own below)"
echo
printf '%s\n' "${listings[@]}"
for n in "${counts[@]}"; do
    if [[ -n ${best_log["read_site/$n"]:-} ]]; then
        echo
        echo "read_site's own report, best run with $n agents:"
        sed 's/^/    /' "${best_log["read_site/$n"]}"
    fi
done
echo
echo "read_site's own report from the folder with $n agents:"
sed 's/^/    /' "$folder_log"
[[ -z $listing_failed ]]
