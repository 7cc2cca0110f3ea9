#!/usr/bin/env bash
# Fails when a file includes a header of a layer above its own, or when a folder outside ui/ includes Qt.
# Layers, lowest first: codec, media, volume, view, graphics, export, ui; res stands beside them and includes only itself.
# Usage: check-layers.sh [ROOT]   (the repository folder by default)
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root"

# The project folders each layer may include from (its own first).
declare -A allowed=(
  [codec]="codec"
  [res]="res"
  [media]="media codec res"
  [volume]="volume media codec res"
  [view]="view volume media codec res"
  [graphics]="graphics view volume media codec res"
  [export]="export graphics view volume media codec res"
)
project_folders="codec res media volume view graphics export ui tools tests bench fuzz"

status=0
for layer in codec res media volume view graphics export; do
  [ -d "$layer" ] || continue
  while IFS= read -r -d '' file; do
    lineno=0
    while IFS= read -r line; do
      lineno=$((lineno + 1))
      [[ $line =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*([\"\<])([^\"\>]+)[\"\>] ]] || continue
      header=${BASH_REMATCH[2]}
      first=${header%%/*}
      if [[ ${BASH_REMATCH[1]} == "<" && ( $first == Q* || $header == Q* ) ]]; then
        echo "$file:$lineno: $layer/ must not include Qt: $line" >&2
        status=1
        continue
      fi
      [[ $header == */* ]] || continue
      case " $project_folders " in *" $first "*) ;; *) continue ;; esac
      case " ${allowed[$layer]} " in
        *" $first "*) ;;
        *)
          echo "$file:$lineno: $layer/ must not include $first/: $line" >&2
          status=1
          ;;
      esac
    done <"$file"
  done < <(find "$layer" -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.hpp' -o -name '*.cc' -o -name '*.in' \) -print0)
done
if [ $status -eq 0 ]; then
  echo "check-layers: every include runs downwards"
fi
exit $status
