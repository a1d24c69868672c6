#!/usr/bin/env bash
# Fails, naming the file and the line, when an #include points to a layer above
# the including file's. A file may include its own layer and any layer below.
# Includes without a folder ("sim.h") are the file's own folder's.
set -euo pipefail
cd "$(dirname "$0")/.."

# The layers, bottom first: a name, then its folders. A folder nested in
# another belongs to the row that names it (the backends sit on the platform).
layers=(
  "platform      src/platform"
  "backends      src/platform/sdl src/platform/gl src/platform/web src/platform/headless"
  "services      src/assets src/audio src/persist"
  "world         src/world"
  "shell         src/shell"
  "hall          src/hall"
  "programs      src/programs tools"
)

# Prints "rank name" of the layer holding a path (the longest folder that
# contains it wins), or nothing when no layer holds it.
layerof() {
  local path=$1 best=-1 bestlen=0 bestname="" rank=0 row name dir
  for row in "${layers[@]}"; do
    read -r name dirs <<<"$row"
    for dir in $dirs; do
      if [[ $path == "$dir"/* && ${#dir} -gt $bestlen ]]; then
        best=$rank bestlen=${#dir} bestname=$name
      fi
    done
    rank=$((rank + 1))
  done
  [ "$best" -ge 0 ] && echo "$best $bestname"
}

folders=()
for row in "${layers[@]}"; do
  read -r _ dirs <<<"$row"
  for dir in $dirs; do folders+=("$dir"); done
done

bad=0
checked=0
while IFS= read -r file; do
  from=$(layerof "$file") || continue
  read -r fromrank fromname <<<"$from"
  checked=$((checked + 1))
  while IFS=: read -r line target; do
    [[ $target == */* ]] || continue
    to=$(layerof "src/$target") || continue
    read -r torank toname <<<"$to"
    if [ "$torank" -gt "$fromrank" ]; then
      echo "$file:$line: includes $target ($toname) from below it ($fromname)" >&2
      bad=$((bad + 1))
    fi
  done < <(grep -n '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" |
    sed 's/^\([0-9]*\):[^"]*"\([^"]*\)".*/\1:\2/')
done < <(git ls-files "${folders[@]}" | grep -E '\.(c|cpp|h|hpp)$' | sort -u)

if [ "$bad" -gt 0 ]; then
  echo "layers: $bad includes point upward (the table is in scripts/check-layers.sh)" >&2
  exit 1
fi
echo "layers: $checked files include only their own layer and those below"
