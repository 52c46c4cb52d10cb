#!/usr/bin/env bash
# Installs codice-fiscale-js, the independent tax-code implementation the
# tax-code test compares with, into the folder given (inside the build tree).
# Exit 3: npm is missing; exit 4: npm could not install the package.
set -uo pipefail
prefix="$1"
version="2.4.0"
if [ -f "$prefix/node_modules/codice-fiscale-js/package.json" ] &&
   grep -q "\"version\": \"$version\"" "$prefix/node_modules/codice-fiscale-js/package.json"; then
  exit 0
fi
if ! command -v npm >/dev/null 2>&1; then
  echo "npm is not installed (scripts/install-deps.sh installs it)" >&2
  exit 3
fi
mkdir -p "$prefix"
if ! npm install --prefix "$prefix" --no-audit --no-fund --no-save "codice-fiscale-js@$version" >"$prefix/npm.log" 2>&1; then
  tail -n 5 "$prefix/npm.log" >&2
  exit 4
fi
