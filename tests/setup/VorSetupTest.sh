#!/usr/bin/env bash
# ./vor's set-up decisions, against stand-ins for dpkg-query, apt-get, sudo, id and npm: what it
# installs, through what, and the one command it prints when it cannot.
#   VorSetupTest.sh SOURCE_DIR WORK_DIR
set -uo pipefail
source_dir=$1
work=$2
failures=0

# A tree with ./vor and a package list of two, and a PATH of stand-ins plus the few real tools
# ./vor uses, so that the machine's own sudo, apt-get and npm are out of reach.
make_tree() {
  rm -rf "$work" && mkdir -p "$work/repo/tools/setup" "$work/bin" "$work/state"
  cp "$source_dir/vor" "$work/repo/vor"
  printf '# two packages\npkg-a\npkg-b   # with a comment\n' > "$work/repo/tools/setup/debian-packages.txt"
  : > "$work/repo/tools/setup/npm-dirs.txt"
  for tool in bash env sed grep tr dirname cat mkdir touch; do
    ln -s "$(command -v $tool)" "$work/bin/$tool"
  done
  # Installed packages are files in state/; apt-get install makes them unless told to fail.
  cat > "$work/bin/dpkg-query" <<STUB
#!/bin/bash
[ -f "$work/state/\${@: -1}" ] && echo "install ok installed"
STUB
  cat > "$work/bin/apt-get" <<STUB
#!/bin/bash
echo "apt-get \$*" >> "$work/state/calls"
[ -f "$work/state/apt-fails" ] && exit 100
[ "\$1" = install ] && for p in "\$@"; do case \$p in -*|install) ;; *) touch "$work/state/\$p";; esac; done
exit 0
STUB
  printf '#!/bin/bash\necho "${UID_STUB:-0}"\n' > "$work/bin/id"
  chmod +x "$work/bin/"*
}

with_sudo() {
  cat > "$work/bin/sudo" <<STUB
#!/bin/bash
echo "sudo \$1" >> "$work/state/calls"
[ -f "$work/state/sudo-fails" ] && { echo "sudo: a password is required" >&2; exit 1; }
exec "\$@"
STUB
  chmod +x "$work/bin/sudo"
}

# run NAME STATUS TEXT ARGS...: ./vor ARGS must exit with STATUS and print TEXT.
run() {
  local name=$1 status=$2 text=$3
  shift 3
  local out
  out=$(cd "$work/repo" && PATH="$work/bin" ./vor "$@" 2>&1)
  local got=$?
  if [ "$got" != "$status" ] || [[ "$out" != *"$text"* ]]; then
    echo "FAILED $name: exit $got (expected $status), output lacks '$text':"
    echo "$out"
    failures=$((failures + 1))
  else
    echo "ok $name"
  fi
}

calls() { cat "$work/state/calls" 2>/dev/null; }

make_tree
UID_STUB=1000 run "user without sudo: the one command, nothing run" 1 \
  "apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y pkg-a pkg-b" setup
[ -z "$(calls)" ] || { echo "FAILED: apt-get ran: $(calls)"; failures=$((failures + 1)); }

make_tree
with_sudo
touch "$work/state/sudo-fails"
UID_STUB=1000 run "user whose sudo fails: the one command" 1 \
  "apt-get install -y pkg-a pkg-b" setup

make_tree
with_sudo
touch "$work/state/pkg-a"
UID_STUB=1000 run "user with sudo: installs what is missing" 0 "set up" setup
[[ "$(calls)" == *"apt-get install -y -q pkg-b"* && "$(calls)" != *"pkg-a"* ]] ||
  { echo "FAILED: expected only pkg-b installed: $(calls)"; failures=$((failures + 1)); }
[[ "$(calls)" == "sudo env"* ]] || { echo "FAILED: not through sudo: $(calls)"; failures=$((failures + 1)); }

make_tree
touch "$work/state/apt-fails"
run "root whose apt-get fails: the one command" 1 "apt-get install -y pkg-a pkg-b" setup

make_tree
touch "$work/state/pkg-a" "$work/state/pkg-b"
run "all installed: apt-get not run" 0 "set up" setup
[ -z "$(calls)" ] || { echo "FAILED: apt-get ran: $(calls)"; failures=$((failures + 1)); }

make_tree
touch "$work/state/pkg-a" "$work/state/pkg-b"
mkdir -p "$work/repo/page"
echo '{}' > "$work/repo/page/package-lock.json"
echo "page   # the web page" > "$work/repo/tools/setup/npm-dirs.txt"
run "npm without npm: says so" 1 "needs npm" setup
printf '#!/bin/bash\necho "npm $* in $PWD" >> %s\n' "$work/state/calls" > "$work/bin/npm"
chmod +x "$work/bin/npm"
run "npm ci in a listed folder" 0 "npm ci in page" setup
run "npm ci once for one lock" 0 "set up" setup
[ "$(calls | grep -c '^npm ci')" = 1 ] || { echo "FAILED: npm ci runs: $(calls)"; failures=$((failures + 1)); }
echo "page-without-lock" >> "$work/repo/tools/setup/npm-dirs.txt"
run "a listed folder without a lock" 1 "has no package-lock.json" setup

run "an unknown command" 2 "unknown command 'frob'" frob

echo "$failures failed"
[ "$failures" = 0 ]
