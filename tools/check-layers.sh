#!/usr/bin/env bash
# The layers of the product's sources, from the ground up, and the check that keeps them: every #include "..."
# or #include <...> of a source that names one of the product's files may name a file of its own layer or of a
# layer below, never one above. The base folder and the analysis folder include no toolkit header, not even
# through the headers they include (but those named below).
# No two folders include each other.
# Usage: tools/check-layers.sh (from anywhere). Prints each fault as file:line and the two layers; exit 1 on any.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root" || exit 2

# One row per layer, lowest first: its name, then the paths (below the root) it holds. A file belongs to the
# layer of the longest path that begins its name; a source in none is a fault (a new folder joins a row here).
# A layer whose paths do not exist yet holds no file.
layers=(
  "platform|platform/"
  "log and byte cursor|primitives/kwxLog/ primitives/kwxByteCursor/"
  "base|primitives/kwxDspBase/"
  "bitmaps and messages|primitives/kwxBitmap/ primitives/kwxMessage/"
  "files, text and preferences|primitives/kwxmmFileHandling/ primitives/kwxTextFile/ primitives/kwxPref/"
  "controls|primitives/kwxControl/ primitives/kwxKnob/ primitives/kwxSlider/ primitives/kwxPushButton/
            primitives/kwxFilmStrip/ primitives/kwxStaticText/ primitives/kwxTextDisplay/ primitives/kwxDropDown/
            primitives/kwxGraph/ primitives/kwxPopupMenu/ primitives/kwxSimpleProgress/ primitives/kwxSplash/"
  "DSP|primitives/kwxModeling/ primitives/kwxConvolver/"
  "engine|primitives/kwxAudioPlugin/engine/ primitives/kwxAudioPlugin/kwxFormatWrapper."
  "analysis|primitives/kwxModeling/analysis/"
  "rack|primitives/kwxAudioPlugin/rack/"
  "tweak dialogs|primitives/kwxModeling/tweak/"
  "modules|KestruneOrtus/"
  # The plug-in's shell sits with the program: its binary interface (platform/vst2, linked into the plug-in
  # alone) logs a host's faults to the session log.
  "editions and program|KestruneOrtusnimbse_lib/ KestruneOrtus_Live_All/ primitives/kwxAudioPlugin/VST/
                        platform/vst2/"
)
# Layers whose files include no toolkit header, directly or through the product's headers they include.
toolkit_free=("base" "analysis")
# Headers of a lower layer that a toolkit-free layer may include although they include a toolkit header:
# "header|reason". The walk does not go on through them.
toolkit_excused=(
  "primitives/kwxAudioPlugin/engine/Vo_miscCoreAccess.h|the module interface, the one way a measurement reaches a
   module, names its strings in the toolkit's string class (wx/string.h, of the toolkit's base library: no window)"
)
# Includes that point up because the design asks for them: "file|included file|reason". None today.
allowed=()
# Folders of one layer that include each other: "folder|folder|reason" (the folders in name order).
allowed_pairs=(
  "primitives/kwxTextFile|primitives/kwxmmFileHandling|the text files read through the checked file kwxFile, and
   the stored formats' UTF-32 fields (kwxUtf32Field) convert through the text layer's kwxUnicode; they part when
   kwxUnicode moves below both"
)

# The folders the build searches for #include "...", after the including file's own folder, and for
# #include <...>, before the system's folders (CMakeLists.txt).
search=(. platform primitives primitives/kwxDspBase primitives/kwxAudioPlugin primitives/kwxAudioPlugin/engine
        primitives/kwxAudioPlugin/rack primitives/kwxConvolver primitives/kwxModeling
        primitives/kwxModeling/analysis primitives/kwxModeling/tweak KestruneOrtus KestruneOrtusnimbse_lib
        KestruneOrtus_Live_All)
sources=(platform primitives KestruneOrtus KestruneOrtusnimbse_lib KestruneOrtus_Live_All)

declare -A layer_of_prefix=()
layer_names=()
for i in "${!layers[@]}"; do
  name=${layers[$i]%%|*}
  layer_names+=("$name")
  for prefix in ${layers[$i]#*|}; do layer_of_prefix[$prefix]=$i; done
done

declare -A layer_cache=()
# Sets $layer to the index of the file's layer, -1 when it is in none.
find_layer() {
  local file=$1 prefix best=-1 length=0
  if [ -n "${layer_cache[$file]+x}" ]; then layer=${layer_cache[$file]}; return; fi
  for prefix in "${!layer_of_prefix[@]}"; do
    if [[ $file == "$prefix"* ]] && [ ${#prefix} -gt $length ]; then
      best=${layer_of_prefix[$prefix]}; length=${#prefix}
    fi
  done
  layer_cache[$file]=$best
  layer=$best
}

# Sets $target to the file an include names (as the compiler finds it), empty when it is none of ours. An
# empty first argument is the angle form, which skips the including file's folder: a name found in none of the
# search folders is a system header, whatever the product's own files are called.
resolve() {
  local from_dir=$1 name=$2 dir candidate dirs=("${search[@]}")
  target=
  [ -z "$from_dir" ] || dirs=("$from_dir" "${dirs[@]}")
  for dir in "${dirs[@]}"; do
    candidate=$dir/$name
    if [ -f "$candidate" ]; then
      target=${candidate#./}
      while [[ $target =~ ^(.*/)?[^/]+/\.\./(.*)$ ]]; do target=${BASH_REMATCH[1]}${BASH_REMATCH[2]}; done
      return
    fi
  done
}

# The second field of a "first|second|reason" row.
second_field() {
  local rest=${1#*|}
  echo "${rest%%|*}"
}

# Whether a table ("allowed" or "allowed_pairs") has the row of these first two fields.
in_table() {
  local -n rows=$1
  local entry
  for entry in "${rows[@]}"; do
    [ "${entry%%|*}" = "$2" ] && [ "$(second_field "$entry")" = "$3" ] && return 0
  done
  return 1
}

faults=0
declare -A includes_of=()   # file -> the product files it includes, space-separated
declare -A toolkit_line=()  # file -> its first line including a toolkit header
declare -A folder_edge=()   # "folder|included folder" -> the first file:line that includes across them
while IFS= read -r hit; do
  file=${hit%%:*}; rest=${hit#*:}; line=${rest%%:*}; text=${rest#*:}
  if [[ $text =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*[\<\"]wx/ ]]; then
    [ -n "${toolkit_line[$file]+x}" ] || toolkit_line[$file]=$line
    continue
  fi
  if [[ $text =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"([^\"]+)\" ]]; then
    resolve "${file%/*}" "${BASH_REMATCH[1]}"
  elif [[ $text =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\<([^\>]+)\> ]]; then
    resolve "" "${BASH_REMATCH[1]}"
  else
    continue
  fi
  [ -n "$target" ] || continue
  includes_of[$file]+="$target "
  # An allowed upward include joins no two folders either.
  in_table allowed "$file" "$target" && continue
  if [ "${file%/*}" != "${target%/*}" ] && [ -z "${folder_edge[${file%/*}|${target%/*}]+x}" ]; then
    folder_edge[${file%/*}|${target%/*}]="$file:$line"
  fi
  find_layer "$file"; from=$layer
  find_layer "$target"; to=$layer
  if [ "$from" -ge 0 ] && [ "$to" -gt "$from" ]; then
    echo "$file:$line: the ${layer_names[$from]} layer includes $target of the ${layer_names[$to]} layer, above it"
    faults=$((faults + 1))
  fi
done < <(find "${sources[@]}" -name '*.h' -o -name '*.cpp' | sort |
         xargs grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]' /dev/null | sed 's|^\./||')

while IFS= read -r file; do
  find_layer "${file#./}"
  if [ "$layer" -lt 0 ]; then
    echo "${file#./}: in no layer (tools/check-layers.sh lists the folders of each)"
    faults=$((faults + 1))
  fi
done < <(find "${sources[@]}" -name '*.h' -o -name '*.cpp' | sort)

# Two folders that include each other are one component in two places, whatever their layers.
for edge in "${!folder_edge[@]}"; do
  from=${edge%%|*}; to=${edge#*|}
  [[ $from < $to ]] || continue
  if [ -n "${folder_edge[$to|$from]+x}" ] && ! in_table allowed_pairs "$from" "$to"; then
    echo "${folder_edge[$edge]}: $from/ and $to/ include each other (also ${folder_edge[$to|$from]})"
    faults=$((faults + 1))
  fi
done

# The toolkit-free layers: a toolkit header reached from one of their files, with the path that reaches it.
declare -A seen=()
reaches_toolkit() {  # $1 file; sets $path to the chain ending at the toolkit include, empty when none
  local file=$1 next
  path=
  [ -n "${seen[$file]+x}" ] && return 1
  seen[$file]=1
  local entry
  for entry in "${toolkit_excused[@]}"; do [ "${entry%%|*}" = "$file" ] && return 1; done
  if [ -n "${toolkit_line[$file]+x}" ]; then path="$file:${toolkit_line[$file]}"; return 0; fi
  for next in ${includes_of[$file]:-}; do
    if reaches_toolkit "$next"; then path="$file -> $path"; return 0; fi
  done
  return 1
}
for name in "${toolkit_free[@]}"; do
  for i in "${!layer_names[@]}"; do
    [ "${layer_names[$i]}" = "$name" ] || continue
    for prefix in ${layers[$i]#*|}; do
      [ -d "$prefix" ] || continue
      while IFS= read -r file; do
        seen=()
        if reaches_toolkit "${file#./}"; then
          echo "${path%% -> *}: the $name layer includes a toolkit header ($path)"
          faults=$((faults + 1))
        fi
      done < <(find "$prefix" -name '*.h' -o -name '*.cpp' | sort)
    done
  done
done

for entry in "${allowed[@]}"; do
  echo "Allowed upward include: ${entry%%|*} includes $(second_field "$entry"): $(tr -s ' \n' ' ' <<<"${entry##*|}")"
done
for entry in "${toolkit_excused[@]}"; do
  echo "Toolkit header allowed below a toolkit-free layer: ${entry%%|*}: $(tr -s ' \n' ' ' <<<"${entry##*|}")"
done
for entry in "${allowed_pairs[@]}"; do
  echo "Allowed folders that include each other: ${entry%%|*}/ and $(second_field "$entry")/:" \
       "$(tr -s ' \n' ' ' <<<"${entry##*|}")"
done
if [ $faults -gt 0 ]; then
  echo "check-layers: $faults fault(s) in the layers"
  exit 1
fi
echo "check-layers: every include keeps to its layer"
