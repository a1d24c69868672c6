#!/usr/bin/env bash
# The program's command line: --help and --version answer on standard output
# with status 0, anything else gives the usage on standard error and status 2.
# None of them needs a display or writes anything.
#   tests/e2e/cli.sh PROGRAM VERSION
set -uo pipefail
prog=$(realpath "${1:?usage: cli.sh PROGRAM VERSION}")
version=${2:?usage: cli.sh PROGRAM VERSION}
source "$(dirname "$0")/../lib/rig.sh"
rig_begin cli
mkdir "$work/run" "$work/home"

# ARGS... -> status, out, err
run() {
  (cd "$work/run" && env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_DATA_HOME -u XDG_CONFIG_HOME \
    HOME="$work/home" timeout 10 "$prog" "$@") >"$work/out" 2>"$work/err"
  status=$?
  out=$(cat "$work/out")
  err=$(cat "$work/err")
}

run --help
[ "$status" = 0 ] && [ -z "$err" ] && [[ "$out" == "usage: vexaloid "* ]] ||
  fail "--help: status $status, stdout '${out:0:40}', stderr '$err'"
run -h
[ "$status" = 0 ] && [[ "$out" == "usage: vexaloid "* ]] || fail "-h: status $status"
run --version
[ "$status" = 0 ] && [ "$out" = "vexaloid $version" ] && [ -z "$err" ] ||
  fail "--version: status $status, stdout '$out', stderr '$err'"

for args in "--bogus" "level2" "--windowed --nope" "--help extra"; do
  # shellcheck disable=SC2086
  run $args
  first=$(head -1 "$work/err")
  [ "$status" = 2 ] && [ -z "$out" ] && [[ "$first" == "vexaloid: "* ]] &&
    grep -q "^usage: vexaloid " "$work/err" ||
    fail "'$args': status $status, stdout '$out', stderr '$err'"
done

# A hall of fame's address or a name that cannot be used: one line that says
# which and why, status 2, nothing sent.
while IFS='|' read -r -a args; do
  [ ${#args[@]} -gt 0 ] || continue
  want=${args[-1]}
  unset 'args[-1]'
  run "${args[@]}"
  [ "$status" = 2 ] && [ -z "$out" ] && [ "$(wc -l <"$work/err")" = 1 ] && grep -qF -- "$want" "$work/err" ||
    fail "'${args[*]}': status $status, stdout '$out', stderr '$err' (want one line with '$want')"
done <<'ROWS'
--hall|ftp://hall.example|--name|Ana|--hall 'ftp://hall.example': the hall's address must begin with http:// or https://
--hall|http://|--name|Ana|names no host
--hall|http://hall.example/?x=1|--name|Ana|a character an address cannot
--hall|http://hall example|--name|Ana|a character an address cannot
--name|Ana|--name needs --hall URL
--hall|http://hall.example|--hall needs --name NAME
--hall|http://hall.example|--name|   |the name is empty
--hall|http://hall.example|--name|Ana<b>|the name may hold letters
--hall|http://hall.example|--name|Seventeen letters|longer than 16 characters
--enter|x.vxr|--enter needs --hall URL --name NAME
ROWS
# A hall.cfg that cannot be used is named with its line.
mkdir -p "$work/home/.config/vexaloid"
printf 'hall = http://hall.example\nnick = Ana\n' >"$work/home/.config/vexaloid/hall.cfg"
run --enter x.vxr
[ "$status" = 2 ] && [[ "$err" == *"hall.cfg:2: 'nick' is not a setting"* ]] ||
  fail "a bad hall.cfg: status $status, stderr '$err'"
rm -r "$work/home/.config"

[ -z "$(ls -A "$work/run" "$work/home" | grep -v ':$')" ] || fail "something was written: $(ls -AR "$work")"

rig_end "command line"
