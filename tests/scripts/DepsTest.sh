#!/usr/bin/env bash
# Runs scripts/deps.sh against stand-ins for dpkg-query, id, sudo and apt-get: every package is
# missing, the user is not root, and sudo clears the environment as its default policy does. Each
# apt-get call must still see DEBIAN_FRONTEND=noninteractive.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
fake=$(mktemp -d)
trap 'rm -rf "$fake"' EXIT

cat > "$fake/dpkg-query" <<'STUB'
#!/bin/sh
exit 1
STUB
cat > "$fake/id" <<'STUB'
#!/bin/sh
echo 1000
STUB
cat > "$fake/sudo" <<STUB
#!/bin/sh
exec /usr/bin/env -i PATH="$fake:/usr/bin:/bin" "\$@"
STUB
cat > "$fake/apt-get" <<STUB
#!/bin/sh
echo "\$1 DEBIAN_FRONTEND=\${DEBIAN_FRONTEND:-unset}" >> "$fake/calls"
STUB
chmod +x "$fake"/*

PATH="$fake:$PATH" bash "$root/scripts/deps.sh" > /dev/null
expected="update DEBIAN_FRONTEND=noninteractive
install DEBIAN_FRONTEND=noninteractive"
if [ "$(cat "$fake/calls")" != "$expected" ]; then
  echo "apt-get saw:"; cat "$fake/calls"
  exit 1
fi
