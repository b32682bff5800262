# Sourced by the CI scripts: installs, with apt-get, those of the named Debian packages that are
# missing. A name with an architecture (wine32:i386) adds that architecture first.
ensure_packages() {
  export DEBIAN_FRONTEND=noninteractive
  local sudo="" p missing=()
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ "${#missing[@]}" -gt 0 ] || return 0
  for p in "${missing[@]}"; do
    case "$p" in
      *:*) dpkg --print-foreign-architectures | grep -qx "${p#*:}" ||
             $sudo dpkg --add-architecture "${p#*:}" ;;
    esac
  done
  $sudo apt-get update
  $sudo apt-get install -y --no-install-recommends "${missing[@]}"
}
