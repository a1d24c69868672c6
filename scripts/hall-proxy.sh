#!/usr/bin/env bash
# Tries deploy/hall/vexaloid-hall.nginx on this machine's loopback: a private
# nginx (its own prefix, a self-signed certificate, ports 18443 and 18080) in
# front of a hall on a fresh database, then the answers a client gets through
# it: the page and a submission over TLS, a gzipped one past 1 MiB of text
# passed through, 413 past 1 MiB from nginx, 429 past the submission rate from
# nginx. Nothing of the system's nginx is touched.
#   scripts/hall-proxy.sh [BUILD]     (default build/)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
scripts/deps.sh hallbench
command -v nginx >/dev/null || { echo "hall-proxy: nginx is not installed (apt-get install nginx)"; exit 1; }
[ ! -f "$build/CMakeCache.txt" ] || cmake --build "$build" -j2 --target vexaloid-hall vexaloid-sim >/dev/null
work=$(mktemp -d)
chmod 755 "$work"
hallpid=""
cleanup() {
  [ -f "$work/nginx.pid" ] && kill "$(cat "$work/nginx.pid")" 2>/dev/null || true
  [ -n "$hallpid" ] && kill "$hallpid" 2>/dev/null || true
  sleep 0.5
  rm -rf "$work"
}
trap cleanup EXIT

# The site (scripts/web.sh builds it) is served under /play/, as the unit does.
site=()
[ -d build-web/site ] && site=(--site build-web/site)
"$build/vexaloid-hall" --listen 127.0.0.1:0 --db "sqlite:$work/hall.db" --trust-proxy "${site[@]}" \
  >"$work/hall.log" 2>&1 &
hallpid=$!
for _ in $(seq 100); do grep -q listening "$work/hall.log" && break; sleep 0.1; done
port=$(sed -n 's|.*127\.0\.0\.1:\([0-9]*\)/.*|\1|p' "$work/hall.log")
[ -n "$port" ] || { cat "$work/hall.log"; exit 1; }

openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=localhost \
  -keyout "$work/key.pem" -out "$work/cert.pem" 2>/dev/null
mkdir -p "$work/tmp"
chmod 777 "$work/tmp"
# The site as shipped, with this machine's ports, name and certificate.
sed -e "s|server 127.0.0.1:8480;|server 127.0.0.1:$port;|" \
    -e "s|listen 443 ssl http2;|listen 127.0.0.1:18443 ssl http2;|" \
    -e "s|listen 80;|listen 127.0.0.1:18080;|" \
    -e "/listen \[::\]/d" \
    -e "s|hall.example.org|localhost|" \
    -e "s|/etc/ssl/certs/localhost.pem|$work/cert.pem|" \
    -e "s|/etc/ssl/private/localhost.key|$work/key.pem|" \
    deploy/hall/vexaloid-hall.nginx >"$work/site.conf"
cat >"$work/nginx.conf" <<CONF
worker_processes 1;
pid $work/nginx.pid;
error_log $work/error.log;
events { worker_connections 256; }
http {
  access_log $work/access.log;
  client_body_temp_path $work/tmp/body;
  proxy_temp_path $work/tmp/proxy;
  fastcgi_temp_path $work/tmp/fastcgi;
  uwsgi_temp_path $work/tmp/uwsgi;
  scgi_temp_path $work/tmp/scgi;
  include $work/site.conf;
}
CONF
nginx -p "$work" -c "$work/nginx.conf" -t 2>&1 | tail -1
nginx -p "$work" -c "$work/nginx.conf"
sleep 0.5

url=https://localhost:18443
c() { curl -sk --resolve localhost:18443:127.0.0.1 -o "$work/body" -w "%{http_code}" "$@"; }
fail=0
expect() {  # expect WHAT STATUS GOT
  if [ "$2" = "$3" ]; then echo "ok    $1: $3"; else echo "FAIL  $1: $3 (want $2): $(head -c 200 "$work/body")"; fail=1; fi
}
expect "plain HTTP is sent to TLS" 301 "$(curl -s -o /dev/null -w '%{http_code}' http://127.0.0.1:18080/)"
expect "the page over TLS" 200 "$(c $url/)"
[ ${#site[@]} = 0 ] || expect "the game over TLS, under /play/" 200 "$(c $url/play/)"
expect "a real game" 201 "$(c -H 'Content-Type: text/plain' --data-binary @tests/replays/real_game_450.vxr "$url/api/games?name=Proxy")"
head -c 1100000 /dev/zero | tr '\0' '#' >"$work/big"
# The same game past 1 MiB (a megabyte of comment lines), gzipped: nginx counts
# the bytes sent and passes them on, the hall inflates them and knows the game.
{ cat tests/replays/real_game_450.vxr; fold -w 100 "$work/big"; echo; } | gzip -c >"$work/long.gz"
expect "a game past 1 MiB gzipped (the same game, inflated by the hall)" 409 \
  "$(c -H 'Content-Type: text/plain' -H 'Content-Encoding: gzip' --data-binary @"$work/long.gz" "$url/api/games?name=Long")"
expect "past 1 MiB (nginx)" 413 "$(c -H 'Content-Type: text/plain' --data-binary @"$work/big" "$url/api/games?name=Big")"
grep -q '"error"' "$work/body" || { echo "FAIL  nginx's 413 is not the hall's JSON: $(head -c 300 "$work/body")"; fail=1; }
expect "the table" 200 "$(c "$url/api/games")"
# Past the burst of 12, nginx answers 429 (the verifications take time, so
# a token or two may come back meanwhile).
got=none
for i in $(seq 20); do
  got=$(c -H 'Content-Type: text/plain' --data-binary "garbage $i" "$url/api/games?name=Rate")
  [ "$got" = 429 ] && break
done
expect "submissions past the burst (nginx's rate)" 429 "$got"
grep -q '"error"' "$work/body" || { echo "FAIL  nginx's 429 is not the hall's JSON"; fail=1; }
expect "reading after that" 200 "$(c "$url/api/games/1")"
exit $fail
