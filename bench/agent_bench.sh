#!/usr/bin/env bash
# agent_bench.sh: one Analyze job of skiffrel (reading, external links, results text, site map
# and HTML report) on a generated 10,000-page site served by nginx on loopback, with the seconds
# of each phase; and LinkChecker's time on the same site when it is installed.
#
#     bench/agent_bench.sh [BUILD_DIR]
#
# BUILD_DIR (default build/release, relative to the source tree) must hold agent/skiffrel and
# bench/agent_bench:
#     cmake --preset release
#     cmake --build build/release --target skiffrel agent_bench
# The site's external links go to a second server that answers 200, 404 or closes, and to ports
# that refuse (REFUSED=0 leaves those out). PAGES in the environment changes the size of the site
# (default 10000). nginx is
# stopped on exit, whatever the exit.
set -euo pipefail

source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${1:-build/release}
[[ $build_dir == /* ]] || build_dir="$source_dir/$build_dir"
skiffrel="$build_dir/agent/skiffrel"
bench="$build_dir/bench/agent_bench"
pages=${PAGES:-10000}
for program in "$skiffrel" "$bench"; do
    if [[ ! -x $program ]]; then
        echo "agent_bench: $program is missing; build it with" >&2
        echo "    cmake --build $build_dir --target skiffrel agent_bench" >&2
        exit 1
    fi
done
nginx=$(command -v nginx || true)
[[ -n $nginx ]] || nginx=/usr/sbin/nginx
[[ -x $nginx ]] || { echo "agent_bench: nginx is not installed" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/agent_bench.XXXXXX")
nginx_pid=
clean_up() {
    if [[ -n $nginx_pid ]]; then
        kill "$nginx_pid" 2>/dev/null || true
        wait "$nginx_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap clean_up EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

port_file="$work/ports"
python3 -c 'import socket
ss = [socket.socket() for _ in range(4)]
for s in ss: s.bind(("127.0.0.1", 0))
print(" ".join(str(s.getsockname()[1]) for s in ss))' >"$port_file"
read -r port external_port refused1 refused2 <"$port_file"
base="http://127.0.0.1:$port"

echo "agent_bench: writing a $pages-page site" >&2
refused=()
if [[ ${REFUSED:-1} != 0 ]]; then
    refused=(--refused "http://127.0.0.1:$refused1" --refused "http://127.0.0.1:$refused2")
fi
python3 "$source_dir/bench/make_site.py" --pages "$pages" --site-url "$base" \
    --external-server "http://127.0.0.1:$external_port" "${refused[@]}" "$work/site"

user_line=
[[ $(id -u) -ne 0 ]] || user_line="user root;"
mkdir -p "$work/nginx/logs" "$work/nginx/temp"
cat >"$work/nginx/nginx.conf" <<CONF
$user_line
daemon off;
worker_processes 2;
pid logs/nginx.pid;
error_log logs/error.log warn;
events { worker_connections 1024; }
http {
    include /etc/nginx/mime.types;
    access_log off;
    keepalive_requests 1000000;
    client_body_temp_path temp/body;
    proxy_temp_path temp/proxy;
    fastcgi_temp_path temp/fastcgi;
    uwsgi_temp_path temp/uwsgi;
    scgi_temp_path temp/scgi;
    server { listen 127.0.0.1:$port; root $work/site; index index.html; }
    server {
        listen 127.0.0.1:$external_port;
        location /ok/ { default_type text/html; return 200 "<html><body>ok</body></html>"; }
        location /reset/ { return 444; }
        location / { return 404; }
    }
}
CONF
"$nginx" -p "$work/nginx/" -c "$work/nginx/nginx.conf" -e "$work/nginx/logs/error.log" &
nginx_pid=$!
for _ in $(seq 100); do
    curl -s --noproxy '*' -o /dev/null "$base/index.html" && break
    sleep 0.1
done

export VORDA_SETTINGS="$work/settings.db" XDG_DATA_HOME="$work/data"
echo "agent_bench: skiffrel Analyze $base/" >&2
code=0
"$bench" "$skiffrel" "$base/" "$work/job" || code=$?
echo "results text: $(wc -l <"$work/job/results.txt") lines; site map: $(du -k "$work/job/site.vpx" | cut -f1) KB; report pages: $(find "$work/job/report" -name '*.htm' | wc -l)" >&2
if [[ $code -ne 103 && $code -ne 104 ]]; then
    echo "agent_bench: the job ended with $code" >&2
    exit 1
fi

if command -v linkchecker >/dev/null; then
    echo "agent_bench: linkchecker on the same site" >&2
    start=$(date +%s.%N)
    linkchecker --no-status --check-extern -o none "$base/" >/dev/null 2>&1 || true
    end=$(date +%s.%N)
    awk -v a="$start" -v b="$end" 'BEGIN { printf "linkchecker                %8.3f s\n", b - a }' >&2
else
    echo "agent_bench: linkchecker is not installed; no comparison" >&2
fi
