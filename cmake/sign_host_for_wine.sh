#!/usr/bin/env bash
# Makes the signed programs of the Windows tests: a throwaway root (the
# tests trust it in the wine prefix), the maker's and a browser
# publisher's code-signing certificates from it, another's that no list
# trusts ("AB"), and signed copies of the stand-in desktop application (as
# Quorvane.exe), the host beside it, and the stand-in browser as each
# publisher's.
#   sign_host_for_wine.sh OUT_DIR STAND_IN_DESKTOP.exe HOST.exe STAND_IN_BROWSER.exe
set -euo pipefail
out=$1
desktop=$(realpath "$2")
host=$(realpath "$3")
browser=$(realpath "$4")
. "$(dirname "$(realpath "$0")")/wine_signing.sh"
mkdir -p "$out/app" "$out/browser" "$out/browser-ab"
cd "$out"
make_ca trusted-ca "Quorvane Host Test Root"
make_signer maker trusted-ca "Marrowind Inc."
make_signer browser-maker trusted-ca "Google LLC"
make_signer unknown-maker trusted-ca "AB"
sign_program maker "$desktop" app/Quorvane.exe
sign_program maker "$host" app/Quorvane-BrowserSupport.exe
sign_program browser-maker "$browser" browser/stand-in-browser.exe
sign_program unknown-maker "$browser" browser-ab/stand-in-browser.exe
