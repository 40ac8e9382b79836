# shellcheck shell=bash
# Installs the Debian packages that a machine lacks for a list of needs;
# sourced by scripts/test.sh (each stage's stage_tools) and bench/bench.sh.
# A need is "command:package", a command on PATH that the package brings, or
# "package" alone where the package has no command of its own, which dpkg is
# then asked about.

# install_missing NEED...: installs the packages of the needs not met (as
# root; otherwise names them and fails).
install_missing() {
  local need pkg missing=()
  for need in "$@"; do
    pkg=${need#*:}
    if [[ $need == *:* ]]; then
      command -v "${need%%:*}" >/dev/null && continue
    else
      dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' && continue
    fi
    [[ " ${missing[*]} " == *" $pkg "* ]] || missing+=("$pkg")
  done
  ((${#missing[@]})) || return 0
  printf '\n==== installing %s\n' "${missing[*]}"
  if [[ $(id -u) -ne 0 ]]; then
    echo "missing packages: ${missing[*]} (run as root, or install them first)" >&2
    return 1
  fi
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
}
