#!/usr/bin/env bash
# engine_bench.sh: the engine's speed and memory figures, each beside its reference and its
# goal, from one run on this machine:
#   - a local folder of 10,000 pages read with 1, 4 and 9 agents (4 at least 2.5 times as fast
#     as 1; 9 no slower than 4);
#   - the same site over HTTP (nginx on loopback) with 9 agents, beside plain libcurl fetching
#     every file of it with 9 connections (at most 1.3 times its time);
#   - memory: the peak of the 10,000-page read less that of a 3-page read, over the nodes
#     (at most 700 bytes a node from a folder, 1 KB over HTTP), and the peak of a 100,000-page
#     read over HTTP (at most 150 MB);
#   - a site map of 1,000,000 nodes (bench/site_map_bench): its load at most 1.2 times its
#     save's time, the loading process's peak at most 1.1 times what the loaded site holds;
#   - 1,000 pages over HTTP behind a 20 ms round trip (bench/delay_proxy.py), 9 agents, beside
#     the reference build's read of the same (at most half its time, the same broken links);
#   - 1,000 pages behind a 20 ms and a 50 ms round trip, 9 agents, beside the floor of 32
#     requests in flight (the site's files times the round trip over 32; at most 1.5 times it),
#     and the most connections the proxy saw open at once (at most 16, the per-host limit);
#   - the tokenizer and link extraction on one core (at least 150 MB/s).
#
#     bench/engine_bench.sh [BUILD_DIR [REFERENCE_BUILD_DIR]]
#
# BUILD_DIR (default build/release) must hold bench/read_site, bench/fetch_baseline and
# bench/parse_bench, and for the site map's figures bench/site_map_bench:
#     cmake --preset release && cmake --build build/release --target read_site fetch_baseline parse_bench site_map_bench
# REFERENCE_BUILD_DIR, when given, holds a read_site built from the code the figures are
# compared with (for example main before a change); its figures are printed beside ours, and
# the latency goal is measured against it. Without it the latency row shows ours only.
# Each figure is the best of RUNS runs (default 3). BIG_PAGES (default 100000; 0 leaves it out)
# sizes the memory read over HTTP. nginx and the proxy are stopped on exit, whatever the exit.
set -euo pipefail

source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
absolute() { [[ $1 == /* ]] && echo "$1" || echo "$source_dir/$1"; }
build_dir=$(absolute "${1:-build/release}")
reference_dir=${2:+$(absolute "$2")}
runs=${RUNS:-3}
big_pages=${BIG_PAGES:-100000}
read_site="$build_dir/bench/read_site"
fetch_baseline="$build_dir/bench/fetch_baseline"
parse_bench="$build_dir/bench/parse_bench"
reference_read_site=${reference_dir:+$reference_dir/bench/read_site}

for program in "$read_site" "$fetch_baseline" "$parse_bench" ${reference_read_site:+"$reference_read_site"}; do
    if [[ ! -x $program ]]; then
        echo "engine_bench: $program is missing" >&2
        exit 1
    fi
done
nginx=$(command -v nginx || true)
[[ -n $nginx ]] || nginx=/usr/sbin/nginx
[[ -x $nginx ]] || { echo "engine_bench: nginx is not installed (apt-get install nginx-light)" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/engine_bench.XXXXXX")
pids=()
clean_up() {
    local pid
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap clean_up EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

free_port() {
    python3 -c 'import socket
s = socket.socket()
s.bind(("127.0.0.1", 0))
print(s.getsockname()[1])'
}
port=$(free_port)
base="http://127.0.0.1:$port"
make_site() { python3 "$source_dir/bench/make_site.py" "$@" >/dev/null; }

echo "engine_bench: writing the sites" >&2
make_site --pages 10000 "$work/folder"
make_site --pages 3 "$work/small"
make_site --pages 10000 --site-url "$base/web" "$work/www/web"
if [[ $big_pages -gt 0 ]]; then
    make_site --pages "$big_pages" --site-url "$base/big" "$work/www/big"
fi

# HTTPS with HTTP/2 on a port of its own, for the fetch stage's multiplexed requests.
tls_port=$(free_port)
openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 \
    -addext "subjectAltName=IP:127.0.0.1" -keyout "$work/tls.key" -out "$work/tls.crt" 2>/dev/null

user_line=
[[ $(id -u) -ne 0 ]] || user_line="user root;"
mkdir -p "$work/nginx/logs" "$work/nginx/temp"
cat >"$work/nginx/nginx.conf" <<EOF
$user_line
daemon off;
worker_processes 2;
pid logs/nginx.pid;
error_log logs/error.log warn;
events { worker_connections 1024; }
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
        root $work/www;
    }
    server {
        listen 127.0.0.1:$tls_port ssl http2;
        ssl_certificate $work/tls.crt;
        ssl_certificate_key $work/tls.key;
        http2_max_concurrent_streams 128;
        root $work/www;
    }
}
EOF
"$nginx" -p "$work/nginx/" -c "$work/nginx/nginx.conf" -e "$work/nginx/logs/error.log" &
pids+=($!)
for _ in $(seq 100); do
    [[ $(curl -s --noproxy '*' -o /dev/null -w '%{http_code}' "$base/web/index.html" || true) == 200 ]] && break
    sleep 0.1
done

# The latency site links to its own pages through the proxy's address.
proxy_port=$(free_port)
proxy="http://127.0.0.1:$proxy_port"
make_site --pages 1000 --site-url "$proxy/slow" "$work/www/slow"
python3 "$source_dir/bench/delay_proxy.py" --listen "$proxy_port" --to "127.0.0.1:$port" \
    --rtt-ms 20 &
pids+=($!)
for _ in $(seq 100); do
    [[ $(curl -s --noproxy '*' -o /dev/null -w '%{http_code}' "$proxy/slow/index.html" || true) == 200 ]] && break
    sleep 0.1
done

# figure FILE KEY: the first number after "KEY " at the start of a line of FILE.
figure() {
    awk -v key="$2" 'index($0, key " ") == 1 {
        rest = substr($0, length(key) + 2)
        if (match(rest, /^[0-9.]+/)) { print substr(rest, 1, RLENGTH); exit }
    }' "$1"
}
# best NAME KEY COMMAND...: runs COMMAND $runs times (standard error to logs), keeps the log
# of the run with the least KEY, and prints that figure. A failed run fails the benchmark.
best() {
    local name=$1 key=$2 best_value='' run value
    shift 2
    for run in $(seq "$runs"); do
        if ! "$@" >"$work/$name.$run.out" 2>"$work/$name.$run.log"; then
            echo "engine_bench: $name failed:" >&2
            cat "$work/$name.$run.log" >&2
            exit 1
        fi
        value=$(figure "$work/$name.$run.log" "$key")
        if [[ -z $best_value ]] || awk -v a="$value" -v b="$best_value" 'BEGIN { exit !(a < b) }'; then
            best_value=$value
            cp "$work/$name.$run.log" "$work/$name.log"
            cp "$work/$name.$run.out" "$work/$name.out"
        fi
    done
    echo "$best_value"
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }
meets() { awk -v v="$1" -v g="$3" -v op="$2" 'BEGIN { ok = (op == "<=" ? v <= g : v >= g); print (ok ? "met" : "NOT MET") }'; }
rows=()
row() { rows+=("$(printf '%-44s %12s %14s %10s  %s' "$1" "$2" "$3" "$4" "$5")"); }

echo "engine_bench: local folder, 1, 4 and 9 agents" >&2
declare -A folder_seconds reference_seconds
for n in 1 4 9; do
    folder_seconds[$n]=$(best "folder$n" seconds "$read_site" --no-external --agents "$n" "$work/folder")
    if [[ -n $reference_read_site ]]; then
        reference_seconds[$n]=$(best "ref_folder$n" seconds "$reference_read_site" --no-external --agents "$n" "$work/folder")
    fi
done
speedup=$(ratio "${folder_seconds[1]}" "${folder_seconds[4]}")
nine=$(ratio "${folder_seconds[9]}" "${folder_seconds[4]}")
ref_speedup=-
ref_nine=-
if [[ -n $reference_read_site ]]; then
    ref_speedup=$(ratio "${reference_seconds[1]}" "${reference_seconds[4]}")
    ref_nine=$(ratio "${reference_seconds[9]}" "${reference_seconds[4]}")
fi
row "folder 10,000 pages: 1 agent / 4 agents" "${speedup}x" "${ref_speedup}x" ">= 2.5" "$(meets "$speedup" ">=" 2.5)"
row "folder 10,000 pages: 9 agents / 4 agents" "$nine" "$ref_nine" "<= 1.0" "$(meets "$nine" "<=" 1.0)"

echo "engine_bench: memory per node" >&2
small_peak=$(best small "peak memory" "$read_site" --no-external --agents 1 "$work/small")
folder_peak=$(figure "$work/folder1.log" "peak memory")
nodes=$(figure "$work/folder1.log" nodes)
if [[ -n $reference_read_site ]]; then
    ref_small=$(best ref_small "peak memory" "$reference_read_site" --no-external --agents 1 "$work/small")
fi

echo "engine_bench: HTTP, 10,000 pages, 9 agents beside plain libcurl" >&2
(cd "$work/www/web" && find . -type f | LC_ALL=C sort | sed "s|^\./|$base/web/|") >"$work/urls.txt"
plain=$(best plain seconds "$fetch_baseline" --connections 9 "$work/urls.txt")
http=$(best http seconds "$read_site" --no-external --agents 9 "$base/web/")
http_ratio=$(ratio "$http" "$plain")
ref_http_ratio=-
if [[ -n $reference_read_site ]]; then
    ref_http_ratio=$(ratio "$(best ref_http seconds "$reference_read_site" --no-external --agents 9 "$base/web/")" "$plain")
fi
row "HTTP 10,000 pages: 9 agents / libcurl 9 conns" "$http_ratio" "$ref_http_ratio" "<= 1.3" "$(meets "$http_ratio" "<=" 1.3)"

if [[ $big_pages -gt 0 ]]; then
    echo "engine_bench: HTTP, $big_pages pages, peak memory" >&2
    saved_runs=$runs
    runs=1
    big_peak=$(best big "peak memory" "$read_site" --no-external --agents 9 "$base/big/")
    big_mb=$(awk -v k="$big_peak" 'BEGIN { printf "%.0f", k / 1024 }')
    ref_big_mb=-
    if [[ -n $reference_read_site ]]; then
        ref_big_mb=$(awk -v k="$(best ref_big "peak memory" "$reference_read_site" --no-external --agents 9 "$base/big/")" \
            'BEGIN { printf "%.0f", k / 1024 }')
    fi
    runs=$saved_runs
    row "HTTP $big_pages pages: peak memory, MB" "$big_mb" "$ref_big_mb" "<= 150" "$(meets "$big_mb" "<=" 150)"
fi

# ---- The graph and its memory: bytes per node, the site map's load -------------------------
# Bytes per node: the peak of the 10,000-page read less that of a 3-page read of the same kind,
# over the nodes, from a folder (the 1-agent read above) and over HTTP (the 9-agent read above).
# The site map: bench/site_map_bench saves SITE_MAP_NODES nodes (default 1,000,000) and loads
# them in a process of its own; its load beside its save, and the load's peak beside what the
# loaded site holds.
echo "engine_bench: graph memory and the site map's load" >&2
make_site --pages 3 --site-url "$base/smallweb" "$work/www/smallweb"
bytes_per_node() { awk -v a="$1" -v b="$2" -v n="$3" 'BEGIN { printf "%.0f", (a - b) * 1024 / n }'; }
node_bytes_folder=$(bytes_per_node "$folder_peak" "$small_peak" "$nodes")
ref_node_bytes_folder=-
if [[ -n $reference_read_site ]]; then
    ref_node_bytes_folder=$(bytes_per_node "$(figure "$work/ref_folder1.log" "peak memory")" "$ref_small" "$nodes")
fi
row "bytes per node, folder (10,000 less 3 pages)" "$node_bytes_folder" "$ref_node_bytes_folder" "<= 700" \
    "$(meets "$node_bytes_folder" "<=" 700)"
small_http_peak=$(best small_http "peak memory" "$read_site" --no-external --agents 9 "$base/smallweb/")
node_bytes_http=$(bytes_per_node "$(figure "$work/http.log" "peak memory")" "$small_http_peak" \
    "$(figure "$work/http.log" nodes)")
row "bytes per node, HTTP (10,000 less 3 pages)" "$node_bytes_http" - "<= 1024" \
    "$(meets "$node_bytes_http" "<=" 1024)"
site_map_bench="$build_dir/bench/site_map_bench"
if [[ -x $site_map_bench ]]; then
    "$site_map_bench" "${SITE_MAP_NODES:-1000000}" >"$work/site_map.log" 2>&1 || {
        echo "engine_bench: site_map_bench failed:" >&2
        cat "$work/site_map.log" >&2
        exit 1
    }
    save_seconds=$(awk '/^save: / { print $2; exit }' "$work/site_map.log")
    load_seconds=$(awk '/^load: / { print $2; exit }' "$work/site_map.log")
    load_ratio=$(ratio "$load_seconds" "$save_seconds")
    peak_ratio=$(awk '/^load memory: / { print $NF; exit }' "$work/site_map.log")
    row "site map ${SITE_MAP_NODES:-1000000} nodes: load / save time" "$load_ratio" - "<= 1.2" \
        "$(meets "$load_ratio" "<=" 1.2) (load ${load_seconds}s, save ${save_seconds}s)"
    row "site map load: peak / memory the site holds" "$peak_ratio" - "<= 1.1" \
        "$(meets "$peak_ratio" "<=" 1.1) ($(awk '/^load memory: / { print $4 " MB over " $10 " MB"; exit }' "$work/site_map.log"))"
else
    row "site map load / save time" - - "<= 1.2" "bench/site_map_bench not built"
fi
# ---- end of the graph and memory block ------------------------------------------------------

echo "engine_bench: 1,000 pages behind a 20 ms round trip, 9 agents" >&2
slow=$(best slow seconds "$read_site" --list --no-external --agents 9 "$proxy/slow/")
LC_ALL=C sort "$work/slow.out" >"$work/slow.sorted"
if [[ -n $reference_read_site ]]; then
    ref_slow=$(best ref_slow seconds "$reference_read_site" --list --no-external --agents 9 "$proxy/slow/")
    LC_ALL=C sort "$work/ref_slow.out" >"$work/ref_slow.sorted"
    slow_ratio=$(ratio "$slow" "$ref_slow")
    same=differ
    if cmp -s "$work/slow.sorted" "$work/ref_slow.sorted" &&
        [[ $(figure "$work/slow.log" nodes) == $(figure "$work/ref_slow.log" nodes) &&
            $(figure "$work/slow.log" links) == $(figure "$work/ref_slow.log" links) ]]; then
        same=same
    fi
    row "20 ms RTT 1,000 pages: 9 agents / reference" "$slow_ratio" "${ref_slow}s" "<= 0.5" \
        "$(meets "$slow_ratio" "<=" 0.5) (ours ${slow}s; nodes, links, broken links: $same)"
else
    row "20 ms RTT 1,000 pages: 9 agents, seconds" "$slow" - "-" "no reference build given"
fi

# ---- The fetch stage: requests in flight beyond the agents, connections per host -------------
# Each round trip over HTTP/1.0 (one request at a time on each of at most 16 connections) and
# over HTTPS with HTTP/2 (the requests multiplexed over the connections).
echo "engine_bench: 1,000 pages behind 20 ms and 50 ms round trips, beside 32 requests in flight" >&2
for rtt in 20 50; do
    for scheme in http https; do
        name=$scheme$rtt
        latency_port=$(free_port)
        latency_site="$scheme://127.0.0.1:$latency_port/$name"
        target=$port
        [[ $scheme == http ]] || target=$tls_port
        make_site --pages 1000 --site-url "$latency_site" "$work/www/$name"
        python3 "$source_dir/bench/delay_proxy.py" --listen "$latency_port" --to "127.0.0.1:$target" \
            --rtt-ms "$rtt" --count-file "$work/$name.count" &
        pids+=($!)
        for _ in $(seq 100); do
            [[ $(curl -s --noproxy '*' --cacert "$work/tls.crt" -o /dev/null -w '%{http_code}' \
                "$latency_site/index.html" || true) == 200 ]] && break
            sleep 0.1
        done
        # Every file of the site is asked for once, and robots.txt.
        requests=$(($(find "$work/www/$name" -type f | wc -l) + 1))
        floor=$(awk -v n="$requests" -v r="$rtt" 'BEGIN { printf "%.3f", n * r / 1000 / 32 }')
        latency=$(best "$name" seconds "$read_site" --no-external --agents 9 --ca-file "$work/tls.crt" \
            "$latency_site/")
        most=$(awk '{ print $4 }' "$work/$name.count")
        latency_ratio=$(ratio "$latency" "$floor")
        label="HTTP/1.0"
        [[ $scheme == http ]] || label="HTTP/2"
        row "$rtt ms RTT 1,000 pages $label: 9 agents / 32 in flight" "$latency_ratio" - "<= 1.5" \
            "$(meets "$latency_ratio" "<=" 1.5) (${latency}s, floor ${floor}s, $requests requests)"
        row "$rtt ms RTT $label: most connections open" "$most" - "<= 16" "$(meets "$most" "<=" 16)"
    done
done
# ---- end of the fetch stage's block ----------------------------------------------------------

echo "engine_bench: tokenizer on one core" >&2
"$parse_bench" --seconds 2 "$work/folder" 2>"$work/parse.log"
mbs=$(figure "$work/parse.log" "tokenizer MB/s")
row "tokenizer and link extraction, MB/s" "$mbs" - ">= 150" "$(meets "$mbs" ">=" 150)"

echo
echo "Best of $runs runs on $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-44s %12s %14s %10s  %s\n' figure ours reference goal ""
printf '%s\n' "${rows[@]}"
echo
echo "Folder seconds (1, 4, 9 agents): ${folder_seconds[1]} ${folder_seconds[4]} ${folder_seconds[9]}" \
    "${reference_read_site:+(reference: ${reference_seconds[1]} ${reference_seconds[4]} ${reference_seconds[9]})}"
echo "Folder walk seconds (1, 4, 9 agents): $(figure "$work/folder1.log" "folder walk seconds")" \
    "$(figure "$work/folder4.log" "folder walk seconds") $(figure "$work/folder9.log" "folder walk seconds")"
echo "HTTP seconds: read_site $http, fetch_baseline $plain"
echo "Peak memory KB: 10,000-page folder $folder_peak, 3-page folder $small_peak, nodes $nodes"
echo "Tokenizer:"
sed 's/^/    /' "$work/parse.log"
