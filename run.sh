#!/usr/bin/env bash
# Installs what is missing, builds, and starts the standalone program.
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
# Only what a player needs: the program, the plug-in and the data folder (./test.sh builds the rest).
KWX_TARGETS="KestruneNIMBSE_live KestruneNIMBSE kwx_data" "$root/tools/setup.sh" "$root/build"
program="$root/build/bin/KestruneNIMBSE_live"
if [ -x "$program" ]; then
  exec "$program" "$@"
fi
echo "Built the plug-in and the data folder in build/."
echo "The standalone program KestruneNIMBSE_live is not built yet: nothing to start."
plugin="$root/build/bin/KestruneNIMBSE.so"
if [ -f "$plugin" ]; then
  echo "The VST 2.x plug-in is $plugin: load it in a host by pointing the host's VST path at"
  echo "$root/build/bin, or install it with: cmake --install $root/build"
fi
