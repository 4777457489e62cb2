#!/usr/bin/env bash
# Makes the example robot list examples/robot-list.txt (for ROBOT_LIST) and
# its licence notice examples/robot-list.LICENSE from the npm package
# crawler-user-agents, installed into a temporary directory with its
# scripts off and removed afterwards.
#
#   make-robot-list.sh [VERSION]     (default: the newest)
#
# The package's patterns are regular expressions; a robot list holds plain
# substrings. A pattern is taken when it reads as text: escaped characters
# (\/ \. \- ...) stand for themselves, a class of single characters such as
# [wW] gives one text per character, a leading ^ becomes the opening
# quote of the user agent field and a trailing $ its closing quote, an
# unescaped '.' is taken as a dot. Any other operator leaves the pattern
# out. A text that occurs in none of the entry's sample user agents is
# left out too, as is one of fewer than three bytes.
set -euo pipefail
cd "$(dirname "$0")/.."
version=${1:-latest}

command -v npm >/dev/null || bash scripts/install-missing.sh npm
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
(cd "$tmp" && npm install --silent --no-audit --no-fund --ignore-scripts --no-save \
  "crawler-user-agents@$version" >/dev/null)
package="$tmp/node_modules/crawler-user-agents"

node - "$package" >examples/robot-list.txt <<'EOF'
const fs = require('fs');
const dir = process.argv[2];
const info = JSON.parse(fs.readFileSync(dir + '/package.json', 'utf8'));
const entries = JSON.parse(fs.readFileSync(dir + '/crawler-user-agents.json', 'utf8'));

// The texts a pattern stands for, or null when it is more than text.
function texts(pattern) {
  let alternatives = [''];
  let i = 0;
  let open = '', close = '';
  if (pattern.startsWith('^')) { open = '"'; i = 1; }
  let end = pattern.length;
  if (pattern.endsWith('$') && !pattern.endsWith('\\$')) { close = '"'; end -= 1; }
  const add = (chars) => {
    alternatives = alternatives.flatMap((a) => chars.map((c) => a + c));
    return alternatives.length <= 8;
  };
  while (i < end) {
    const c = pattern[i];
    if (c === '\\') {
      const next = pattern[i + 1];
      if (next === undefined || /[A-Za-z0-9]/.test(next)) return null; // \d, \s, \b ...
      if (!add([next])) return null;
      i += 2;
    } else if (c === '[') {
      const stop = pattern.indexOf(']', i);
      const body = stop < 0 ? '' : pattern.slice(i + 1, stop);
      if (!/^[A-Za-z0-9 _-]+$/.test(body) || /.-./.test(body)) return null; // ranges, negation
      if (!add([...new Set(body)])) return null;
      i = stop + 1;
    } else if ('*+?(){}|^$'.includes(c)) {
      return null;
    } else {
      if (!add([c])) return null;
      i += 1;
    }
  }
  return alternatives.map((a) => open + a + close);
}

const taken = new Set();
let left = 0;
for (const entry of entries) {
  const found = texts(entry.pattern);
  const samples = (entry.instances || []).map((s) => '"' + s + '"');
  const kept = (found || []).filter(
    (t) => Buffer.byteLength(t) >= 3 && Buffer.byteLength(t) <= 255 && !t.includes('#') &&
      (samples.length === 0 || samples.some((s) => s.includes(t))));
  if (kept.length === 0) left += 1;
  kept.forEach((t) => taken.add(t));
}
console.log('# Robot list for ROBOT_LIST: one pattern a line, found as plain text anywhere');
console.log('# in a log line. Made by scripts/make-robot-list.sh from the npm package');
console.log(`# ${info.name} ${info.version} (${info.license} licence: robot-list.LICENSE).`);
console.log(`# ${taken.size} texts from ${entries.length} patterns; ${left} regular expressions`);
console.log('# that are more than text are left out.');
for (const t of taken) console.log(t);
EOF
cp "$package/LICENSE" examples/robot-list.LICENSE
echo "examples/robot-list.txt: $(grep -vc '^#' examples/robot-list.txt) patterns"
