#!/usr/bin/env bash
# Writes the encrypted workbooks that other implementations made, read by the tests:
#   plain.xlsx                  LibreOffice, no password (the package the others encrypt)
#   standard-libreoffice.xlsx   LibreOffice, standard encryption, password 填表2026
#   legacy-rc4-libreoffice.xls  LibreOffice, legacy xls with its own RC4 encryption, password 填表2026
#   agile-officecrypto-tool.xlsx  the npm package officecrypto-tool encrypting plain.xlsx
#                               (agile), password 填表2026
#   agile-velvet.xlsx           the same with the password VelvetSweatshop
# Needs python3-uno and libreoffice-calc-nogui (scripts/install-deps) and npm; the npm
# package is installed under build/npm-peer, never committed.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out="$here/fixtures"
peer=("/usr/bin/python3" "$here/peer.py")
mkdir -p "$out"
"${peer[@]}" lo-plain "$out/plain.xlsx"
"${peer[@]}" lo-write "$out/standard-libreoffice.xlsx" '填表2026'
"${peer[@]}" lo-xls "$out/legacy-rc4-libreoffice.xls" '填表2026'

npm_dir="$here/../../../build/npm-peer"
if [ ! -d "$npm_dir/node_modules/officecrypto-tool" ]; then
    mkdir -p "$npm_dir"
    (cd "$npm_dir" && npm install --no-audit --no-fund --silent officecrypto-tool)
fi
encrypt_with_npm() {
    NODE_PATH="$npm_dir/node_modules" node -e '
        const tool = require("officecrypto-tool");
        const fs = require("fs");
        const [input, password, output] = process.argv.slice(1);
        fs.writeFileSync(output, tool.encrypt(fs.readFileSync(input), {password}));
    ' "$@"
}
encrypt_with_npm "$out/plain.xlsx" '填表2026' "$out/agile-officecrypto-tool.xlsx"
encrypt_with_npm "$out/plain.xlsx" 'VelvetSweatshop' "$out/agile-velvet.xlsx"
ls -l "$out"
