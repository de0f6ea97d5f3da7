#!/usr/bin/env bash
# The data server's package as an administrator meets it, on a fresh Debian (12 or 13) made with
# debootstrap from Debian's archive alone and booted under its own systemd (systemd-nspawn, with a network of
# its own that reaches nothing). Installed there before the first boot, it serves at boot; a remove masks it and
# an install after it serves again; keys added as the README says open their companies with no restart, and a
# reload and a restart after each, five in a row, never stop it; the upgrade from 0.1-1 to 0.2-1 keeps the
# company files, the keys and the service user; a restart followed at once by a reload, a hundred times, leaves
# it serving; a wrong options line, and an option found wrong only when the server listens (a port below 1024,
# an address the machine does not have, a certificate file holding a request, another certificate's key),
# each fail once with the server's sentence in systemctl status, and the mended line then starts at once however
# many were tried; a crash restarts it, a keys file it cannot read and a crash after each start stop it after
# three starts; a purge deletes its files. Nothing on this machine is installed or changed: all of it happens in
# a folder that is removed.
#   install_test.sh <source folder> <build folder> [release]
# The release is this machine's own (bookworm, trixie) unless named. A package depends on the libraries of the
# release it was built on: for this machine's release it is packed from <build folder>/package-build; for
# another one, in a build root of that release (debootstrap, with the data server's build packages) from
# <build folder>/package-build-<release>, the data server's package alone.
# The fresh trees debootstrap made are kept in /var/cache/tesvar-install-test/ (a week) and copied for each run.
# Needs root, debootstrap, systemd-nspawn (scripts/bootstrap installs them), Debian's archive and a machine on
# which systemd-nspawn can boot one; without them it says why and exits 77 (skipped), before anything is built.
set -uo pipefail
source_dir="$1"
build_dir="$2"
skip() { echo "skipped: $*"; exit 77; }
host_release="$(. /etc/os-release 2>/dev/null && echo "${VERSION_CODENAME:-}")"
release="${3:-$host_release}"
case "$release" in
  bookworm) release_name="Debian 12" ;;
  trixie) release_name="Debian 13" ;;
  *) skip "the install test knows Debian 12 (bookworm) and 13 (trixie), not \"$release\"" ;;
esac
# The packs are built in a folder of their own: the build the other tests run stays as it was built.
if [ "$release" = "$host_release" ]; then
  package_dir="$build_dir/package-build"
else
  package_dir="$build_dir/package-build-$release"
fi
# This release's packs link the libraries the build beside them has made, rather than compiling every area again
# (a sanitizer build's libraries need their runtime, and another release's build root compiles its own).
libraries=()
if [ "$release" = "$host_release" ] && ! grep -Eq '^TESVAR_[AT]SAN:BOOL=ON$' "$build_dir/CMakeCache.txt"; then
  libraries=(--libraries-from "$build_dir")
fi
[ "$(id -u)" = 0 ] || skip "the install test needs root (debootstrap and systemd-nspawn)"
command -v debootstrap >/dev/null && command -v systemd-nspawn >/dev/null && command -v nsenter >/dev/null &&
  command -v flock >/dev/null && command -v openssl >/dev/null ||
  skip "debootstrap, systemd-nspawn, nsenter, flock and openssl are needed (scripts/bootstrap installs them)"
# Debian's archive as this machine's apt reaches it (its first "…/debian" source), unless one is named.
apt_mirror() {
  { grep -hs '^URIs:' /etc/apt/sources.list.d/*.sources | sed 's/^URIs:[[:space:]]*//' | tr ' ' '\n'
    grep -hs '^deb ' /etc/apt/sources.list /etc/apt/sources.list.d/*.list | sed 's/^deb \(\[[^]]*\] \)\{0,1\}//; s/ .*//'
  } | grep -m1 '/debian/\{0,1\}$'
}
mirror="${TESVAR_DEBIAN_MIRROR:-$(apt_mirror)}"
[ -n "$mirror" ] || skip "no Debian archive among this machine's apt sources (set TESVAR_DEBIAN_MIRROR)"

work="$(mktemp -d /var/tmp/tesvar-install-test.XXXXXX)"
root="$work/root"
nspawn_pid=""
power_off() {  # ends the booted machine, if one runs
  if [ -n "$nspawn_pid" ] && kill -0 "$nspawn_pid" 2>/dev/null; then
    kill -TERM "$nspawn_pid" 2>/dev/null  # systemd-nspawn powers its machine off on SIGTERM
    for _ in $(seq 1 300); do kill -0 "$nspawn_pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$nspawn_pid" 2>/dev/null
  fi
  [ -z "$nspawn_pid" ] || wait "$nspawn_pid" 2>/dev/null
  nspawn_pid=""
}
cleanup() {
  power_off
  rm -rf --one-file-system "$work"
}
trap cleanup EXIT

passed=0
failed=0
check() {  # check <what> <command…>
  local what="$1"
  shift
  if "$@" >"$work/check.log" 2>&1; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAILED: $what"
    sed 's/^/    /' "$work/check.log" | head -40
  fi
}
# until <seconds> <command…>: runs the command until it succeeds, for at most about that long.
until_true() {
  local tries=$(($1 * 5))
  shift
  for _ in $(seq 1 "$tries"); do "$@" && return 0; sleep 0.2; done
  "$@"
}

# cached_tree <name> <command…>: the tree /var/cache/tesvar-install-test/<name>, which the command (given the
# folder to make) makes once a week; its status when it could not (77: Debian's archive cannot be reached).
cache=/var/cache/tesvar-install-test
cached_tree() {
  local name="$1"
  shift
  mkdir -p "$cache"
  (
    flock 9
    if [ ! -f "$cache/$name/.made" ] || [ -n "$(find "$cache/$name/.made" -mtime +6)" ]; then
      rm -rf --one-file-system "$cache/$name.new"
      "$@" "$cache/$name.new" || { status=$?; rm -rf --one-file-system "$cache/$name.new"; exit "$status"; }
      date -u >"$cache/$name.new/.made"
      rm -rf --one-file-system "$cache/$name"
      mv "$cache/$name.new" "$cache/$name"
    fi
  ) 9>"$cache/$name.lock"
}
# debootstrap_from_archive <debootstrap arguments…> <folder>: the smallest tree of a release from the archive.
debootstrap_from_archive() {
  debootstrap --variant=minbase "$@" "$mirror" >"$work/debootstrap.log" 2>&1 && return 0
  echo "debootstrap $* from $mirror failed:"
  tail -20 "$work/debootstrap.log"
  grep -qiE 'Failed getting release file|Couldn.t download|Temporary failure|Could not resolve' "$work/debootstrap.log" && return 77
  return 1
}
# A fresh Debian from the archive, the smallest system with systemd as a server without a desktop has it: made
# once a week, copied for each run, so that nothing of one run reaches the next.
cached_tree "$release" debootstrap_from_archive --include=systemd,systemd-sysv,dbus "$release"
case $? in
  0) ;;
  77) skip "Debian's archive cannot be reached" ;;
  *) exit 1 ;;
esac
flock -s "$cache/$release.lock" cp -a --reflink=auto "$cache/$release" "$root" && rm -f "$root/.made" || exit 1

# boot <log> [systemd-nspawn options…]: boots the tree under its own systemd, with its own network namespace
# (loopback only, which nothing else on this computer shares), and waits for its systemd to be there.
leader=""
boot() {
  local log="$1"
  shift
  systemd-nspawn -q -D "$root" --boot --register=no --keep-unit --private-network -M "tesvar-install-$$" "$@" >"$log" 2>&1 </dev/null &
  nspawn_pid=$!
  leader=""
  # Its systemd within a minute, unless systemd-nspawn has ended already.
  for _ in $(seq 1 300); do
    leader="$(pgrep -P "$nspawn_pid" -x systemd | head -1)"
    [ -n "$leader" ] && return 0
    kill -0 "$nspawn_pid" 2>/dev/null || return 1
    sleep 0.2
  done
  return 1
}
in_machine() { nsenter -t "$leader" -a -- env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive "$@"; }
# One machine of these tests at a time on this computer, from the first boot to the end. Where the computer's
# own first process is not systemd, systemd-nspawn places every machine in the same control group of the caller
# ("/payload"), so two machines' systemd would run their units in one another's groups: a restart in one then
# failed in the other (219/CGROUP, "resources"). Within one run of the suite the tests take turns anyway.
exec 8>"$cache/machine.lock"
flock 8
# Whether this computer can boot such a machine at all (a container may be denied what systemd-nspawn needs),
# found before anything is built: the fresh tree booted once, its writes kept in memory and dropped.
boot "$work/probe.log" --volatile=overlay && until_true 60 in_machine systemctl is-system-running --quiet --wait >/dev/null 2>&1
probe_state="$( [ -n "$leader" ] && in_machine systemctl is-system-running 2>&1)"
power_off
case "$probe_state" in
  running | degraded) ;;
  *) tail -20 "$work/probe.log"; skip "systemd-nspawn cannot boot a $release_name machine here (${probe_state:-no systemd came up})" ;;
esac

# The two versions of the server's package, from this build: packed here for this machine's release, and in a
# build root of that release (the source read-only, the build in its own folder) for another.
arch="$(dpkg --print-architecture)"
pack() {  # pack <version> [scripts/package options…]
  local version="$1"
  shift
  if [ "$release" = "$host_release" ]; then
    "$source_dir/scripts/package" --build-dir "$package_dir" "${libraries[@]}" --fast-compression --out "$work/$version" --version "$version" "$@"
  else
    mkdir -p "$package_dir" "$work/$version"
    # One build at a time in the build root (systemd-nspawn holds its folder), none while it is made again.
    flock "$cache/$release-build.lock" systemd-nspawn -q -D "$cache/$release-build" --register=no --keep-unit --pipe \
      --bind-ro="$(cd "$source_dir" && pwd)":/source --bind="$(cd "$package_dir" && pwd)":/build --bind="$work/$version":/out \
      -E TESVAR_JOBS="${TESVAR_JOBS:-$(nproc)}" -- /source/scripts/package --server-only --fast-compression --build-dir /build/tree --out /out \
      --version "$version" "$@"
  fi
}
if [ "$release" != "$host_release" ]; then
  # The build root: the release with what the configure step and the data server's build need.
  build_packages=(build-essential clang-19 libclang-rt-19-dev cmake ninja-build ccache mold pkg-config
    libsqlite3-dev nlohmann-json3-dev libpugixml-dev libssl-dev libcurl4-openssl-dev libcpp-httplib-dev libpcre2-dev
    zlib1g-dev libzip-dev libxlsxwriter-dev libzxing-dev libcups2-dev libfreexl-dev libxml2-dev libxml2-utils
    qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-multimedia-dev libgl-dev libgtest-dev libgmock-dev
    libbenchmark-dev dpkg-dev file)
  build_root() {  # build_root <folder>
    debootstrap_from_archive "$release" "$1" &&
      chroot "$1" apt-get update -qq &&
      chroot "$1" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${build_packages[@]}"
  }
  cached_tree "$release-build" build_root >"$work/build-root.log" 2>&1 ||
    { echo "the $release_name build root could not be made:"; tail -30 "$work/build-root.log"; exit 1; }
fi
for version in 0.1-1 0.2-1; do
  pack "$version" >"$work/package-$version.log" 2>&1 ||
    { echo "scripts/package --version $version failed:"; cat "$work/package-$version.log"; exit 1; }
done
old_deb="$work/0.1-1/tesvar-dataserver_0.1-1_${arch}.deb"
new_deb="$work/0.2-1/tesvar-dataserver_0.2-1_${arch}.deb"
check "scripts/package --version names the packages by it" test -s "$old_deb" -a -s "$new_deb" \
  -a \( "$release" != "$host_release" -o -s "$work/0.2-1/tesvar_0.2-1_${arch}.deb" \)
check "the package's version is the one given" bash -c "[ \"\$(dpkg-deb --field '$new_deb' Version)\" = 0.2-1 ]"
check "scripts/package refuses a version dpkg would not take" bash -c \
  "! '$source_dir/scripts/package' --build-dir '$package_dir' ${libraries[*]} --out '$work/bad' --version 'v2 beta' 2>'$work/bad.log' && grep -q 'Debian version' '$work/bad.log'"

# What a headless server needs, and nothing of a desktop.
gui='libqt6gui|libqt6widgets|libgl1|libglx|libopengl|libegl|libx11|libxcb|libwayland|libxlsxwriter|libcurl|libzip|mesa'
depends_headless() {
  local depends
  depends="$(dpkg-deb --field "$new_deb" Depends)"
  echo "Depends: $depends"
  ! grep -Eiq "$gui" <<<"$depends" && grep -q libssl3 <<<"$depends" && grep -q libsqlite3 <<<"$depends"
}
check "the server's Depends name no desktop library" depends_headless

mkdir -p "$root/root/debs"
cp "$old_deb" "$new_deb" "$root/root/debs/"
old="/root/debs/${old_deb##*/}"
new="/root/debs/${new_deb##*/}"

# Before the first boot (as an image is prepared): apt installs the package with what it depends on from the
# archive. Nothing starts the service without a running systemd.
offline() { systemd-nspawn -q -D "$root" --register=no --keep-unit --pipe -E DEBIAN_FRONTEND=noninteractive -- "$@"; }
offline apt-get update -qq >"$work/apt.log" 2>&1 || { echo "apt-get update failed:"; tail -20 "$work/apt.log"; exit 1; }
offline apt-get install -s "$old" >"$work/simulated" 2>/dev/null
grep '^Inst ' "$work/simulated" >"$work/would-install"
echo "on a fresh $release_name apt installs $(wc -l <"$work/would-install") packages for the server:" \
  "$(awk '{ print $2 }' "$work/would-install" | tr '\n' ' ')"
few_packages() {
  ! grep -Ei "$gui" "$work/would-install" && [ "$(wc -l <"$work/would-install")" -le 30 ] || { cat "$work/would-install"; return 1; }
}
check "a server without a desktop installs few packages, none of a desktop" few_packages
offline apt-get install -y -q "$old" >"$work/install-old.log" 2>&1 ||
  { echo "apt install of the server failed:"; tail -30 "$work/install-old.log"; exit 1; }
# mode_owner <expected> <path>: the mode and owner of a path as the machine names them.
mode_owner() {
  local seen
  seen="$(offline stat -c '%a %U' "$2" 2>/dev/null)"
  [ "$seen" = "$1" ] || { echo "$2: $seen, not $1"; return 1; }
}
check "the data folder is the service user's alone from the install on" mode_owner '700 tesvar-dataserver' /var/lib/tesvar-dataserver
check "the keys file is the service user's and private" mode_owner '600 tesvar-dataserver' /etc/tesvar-dataserver/keys

# The machine boots, the package installed in it.
boot "$work/boot.log" || { echo "the machine did not boot:"; tail -30 "$work/boot.log"; exit 1; }
offline() { in_machine "$@"; }  # from here on the machine runs: its own view of its files
until_true 60 in_machine systemctl is-system-running --quiet --wait >/dev/null 2>&1
in_machine systemctl is-system-running >"$work/state.log" 2>&1

unit=tesvar-dataserver.service
enabled_and_serving() {  # the service is enabled, runs, and listens on 127.0.0.1:8420 of the machine
  local state
  state="$(in_machine systemctl is-enabled "$unit")"
  [ "$state" = enabled ] || { echo "is-enabled: $state"; return 1; }
  until_true 60 listening || { in_machine systemctl --no-pager status "$unit"; return 1; }
}
listening() {  # any HTTP answer on 127.0.0.1:8420 of the machine
  [ "$(nsenter -t "$leader" -n -- curl -s -o /dev/null -w '%{http_code}' --max-time 10 http://127.0.0.1:8420/api/ping)" != 000 ]
}
# ping <key> [company]: the HTTP status of a ping of the company (shop unless given) with that key, from inside
# the machine's network.
ping_status() {
  nsenter -t "$leader" -n -- curl -s -o /dev/null -w '%{http_code}' --max-time 30 -H "x-company: ${2:-shop}" -H "x-api-key: $1" \
    http://127.0.0.1:8420/api/ping
}
check "installed before the first boot, the service serves after it" enabled_and_serving

# A company as the README makes it: a key from the server itself, its digest in the keys file, a restart.
key=""
new_key() {
  key="$(in_machine tesvar-dataserver --keys /etc/tesvar-dataserver/keys --new-key shop 2>"$work/new-key.err")" || { cat "$work/new-key.err"; return 1; }
  [ "${#key}" = 48 ] || { echo "key: $key"; return 1; }
  grep -q "^shop [0-9a-f]\{64\}$" "$root/etc/tesvar-dataserver/keys" || { cat "$root/etc/tesvar-dataserver/keys"; return 1; }
  mode_owner '600 tesvar-dataserver' /etc/tesvar-dataserver/keys || return 1
  in_machine systemctl restart "$unit" && until_true 60 listening && [ "$(ping_status "$key")" = 200 ] && [ "$(ping_status wrong)" = 401 ]
}
check "a key made by tesvar-dataserver --new-key opens its company" new_key
# The README's recipe five times in a row, as an administrator runs it: each new key opens its company once
# the server has read the changed keys file, with no restart; a reload and a restart after each never leave the
# service stopped (a clean stop clears the start count).
recipe_five_times() {
  local round branch_key status
  for round in 1 2 3 4 5; do
    branch_key="$(in_machine tesvar-dataserver --keys /etc/tesvar-dataserver/keys --new-key "branch$round" 2>/dev/null)" || return 1
    key_opens() { [ "$(ping_status "$branch_key" "branch$round")" = 200 ]; }
    until_true 60 key_opens || { echo "round $round: the new key does not open branch$round"; in_machine journalctl --no-pager -u "$unit" | tail -5; return 1; }
    in_machine systemctl reload "$unit" || { echo "round $round: reload failed"; in_machine systemctl --no-pager status "$unit"; return 1; }
    key_opens || { echo "round $round: after the reload"; return 1; }
    in_machine systemctl restart "$unit" || { echo "round $round: restart refused"; in_machine systemctl --no-pager status "$unit"; return 1; }
    until_true 60 key_opens || { echo "round $round: not serving after the restart"; in_machine systemctl --no-pager status "$unit"; return 1; }
  done
  status="$(in_machine systemctl show -P Result "$unit")"
  [ "$status" = success ] || { echo "result: $status"; return 1; }
}
check "the README's recipe five times in a row: no restart needed, restarts never refused" recipe_five_times
# A reload right after a restart, as an administrator types them on one line, a hundred times: the restart
# returns once the server serves, so the reload's SIGHUP meets a server that reads its keys again, and the
# server answers after each. The rounds that left it otherwise are counted, so a failure says how often.
# Where the machine's own systemd could not put a process of the unit into its control group (exit status 219,
# CGROUP: seen a few times in a hundred restarts on a loaded host whose cgroups are the old split kind, before
# the server's program is run at all), the round is said and tried again, up to three times a run; any other
# refusal fails at once.
restart_then_reload() {
  local round state lost=0 answered placed=0
  for round in $(seq 1 100); do
    if ! in_machine systemctl restart "$unit" || ! in_machine systemctl reload "$unit"; then
      local placing
      placing="$(in_machine systemctl show -P ExecMainStatus "$unit")"
      if [ "$placing" != 219 ] || [ "$placed" -ge 3 ]; then
        echo "round $round: systemctl refused"; in_machine systemctl --no-pager status "$unit"; return 1
      fi
      placed=$((placed + 1))
      echo "round $round: systemd could not place the unit in its control group (219/CGROUP); tried again"
      in_machine systemctl reset-failed "$unit"
      if ! in_machine systemctl restart "$unit" || ! in_machine systemctl reload "$unit"; then
        echo "round $round: systemctl refused again"; in_machine systemctl --no-pager status "$unit"; return 1
      fi
    fi
    state="$(in_machine systemctl show -P ActiveState "$unit")"
    answered="$(ping_status "$key")"
    if [ "$state" != active ] || [ "$answered" != 200 ]; then
      lost=$((lost + 1))
      echo "round $round: $state ($(in_machine systemctl show -P Result "$unit")), ping $answered"
      in_machine systemctl start "$unit"
    fi
  done
  echo "restart + reload: $lost of 100 rounds left the server not serving"
  [ "$lost" = 0 ] && [ "$(in_machine systemctl show -P NRestarts "$unit")" -le "$placed" ]
}
check "restart and then reload, a hundred times: the server answers after each" restart_then_reload
check "an empty key is refused with a sentence" bash -c "
  ! printf '\\n' | nsenter -t $leader -a -- tesvar-dataserver --hash-key >'$work/empty.out' 2>'$work/empty.err' &&
  [ ! -s '$work/empty.out' ] && grep -q 'no key' '$work/empty.err'"
# A company file the server made, and its fingerprint, to compare after the upgrade.
company_file() {
  local body='{"sql":"SELECT 1 AS one","args":[]}'
  nsenter -t "$leader" -n -- curl -s -o /dev/null --max-time 30 -H 'x-company: shop' -H "x-api-key: $key" \
    -H 'content-type: application/json' -d "$body" http://127.0.0.1:8420/api/select
  [ -f "$root/var/lib/tesvar-dataserver/shop.db" ] || { ls -la "$root/var/lib/tesvar-dataserver"; return 1; }
}
check "the server keeps a company file in its data folder" company_file

# Remove, then install again: the remove masks the unit; the install lifts the mask, and the service serves.
removed_masked() {
  in_machine apt-get remove -y -q tesvar-dataserver >"$work/remove.log" 2>&1 || { cat "$work/remove.log"; return 1; }
  local state
  state="$(in_machine systemctl is-enabled "$unit" 2>&1)"
  [ "$state" = masked ] || { echo "is-enabled after the remove: $state"; return 1; }
  ! listening || { echo "still listening after the remove"; return 1; }
}
check "a remove stops and masks the service, keeping its files" removed_masked
check "the remove keeps the company file and the keys" bash -c \
  "[ -f '$root/var/lib/tesvar-dataserver/shop.db' ] && grep -q '^shop ' '$root/etc/tesvar-dataserver/keys'"
reinstalled() {
  in_machine apt-get install -y -q "$old" >"$work/reinstall.log" 2>&1 || { cat "$work/reinstall.log"; return 1; }
  enabled_and_serving && [ "$(ping_status "$key")" = 200 ]
}
check "installed again after a remove, the service is enabled and serves" reinstalled

# The upgrade to 0.2-1 keeps the company files, the keys and the service user, and serves again.
fingerprint() {
  in_machine stat -c '%n %a %U %i' /var/lib/tesvar-dataserver /var/lib/tesvar-dataserver/shop.db /etc/tesvar-dataserver/keys &&
    (cd "$root" && sha256sum etc/tesvar-dataserver/keys && grep '^tesvar-dataserver:' etc/passwd etc/group)
}
fingerprint >"$work/before-upgrade"
upgraded() {
  in_machine apt-get install -y -q "$new" >"$work/upgrade.log" 2>&1 || { cat "$work/upgrade.log"; return 1; }
  [ "$(in_machine dpkg-query -W -f '${Version}' tesvar-dataserver)" = 0.2-1 ] || return 1
  fingerprint >"$work/after-upgrade"
  diff "$work/before-upgrade" "$work/after-upgrade" || return 1
  enabled_and_serving && [ "$(ping_status "$key")" = 200 ]
}
check "the upgrade from 0.1-1 to 0.2-1 keeps company files, keys and the service user" upgraded
# Installed again over an options line the server refuses: the package stays installed, and apt's output says
# why the server did not start, in the server's own sentence, and how to mend it.
installed_over_a_refused_line() {
  local kept="$work/options-before-refused"
  cp "$root/etc/tesvar-dataserver/options" "$kept"
  printf '%s\n' 'TESVAR_DATASERVER_OPTIONS="--host 127.0.0.1 --port 443"' >"$root/etc/tesvar-dataserver/options"
  in_machine apt-get install -y -q --reinstall "$new" >"$work/refused.log" 2>&1
  local installed
  installed="$(in_machine dpkg-query -W -f '${Status}' tesvar-dataserver)"
  cp "$kept" "$root/etc/tesvar-dataserver/options"
  in_machine systemctl reset-failed "$unit"
  in_machine systemctl restart "$unit" && [ "$(ping_status "$key")" = 200 ] || { echo "not serving once mended"; return 1; }
  [ "$installed" = "install ok installed" ] &&
    grep -F 'The data server did not start: tesvar-dataserver: cannot listen on 127.0.0.1:443: Permission denied' "$work/refused.log" &&
    grep -F "then: sudo systemctl restart $unit" "$work/refused.log" || { echo "status: $installed"; cat "$work/refused.log"; return 1; }
}
check "installed over an options line the server refuses, apt says why the server did not start" installed_over_a_refused_line

# A wrong options line: refused at once, marked failed, with the server's sentence where the administrator looks.
options="$root/etc/tesvar-dataserver/options"
cp "$options" "$work/options"
# marked_failed: the service has stopped for good: failed, and in no sub-state on the way to a next start
# (Debian 13's systemd was seen to show a service about to be started again as failed for a moment).
marked_failed() { [ "$(in_machine systemctl show -P ActiveState "$unit")/$(in_machine systemctl show -P SubState "$unit")" = failed/failed ]; }
# journal_cursor: where the machine's journal ends now, so that a check reads only what came after it.
journal_cursor() { in_machine journalctl -q -n 1 -o export | sed -n 's/^__CURSOR=//p'; }
# wrong_line_fails <line> <sentence>: the options file holds the line; systemctl restart fails at once and once
# (no restart of its own, none planned, the start not refused by the start limit), marked failed with the
# server's sentence in systemctl status.
wrong_line_fails() {
  printf '%s\n' "$1" >"$options"
  local cursor
  cursor="$(journal_cursor)"
  ! in_machine systemctl restart "$unit" || { echo "systemctl restart did not fail"; return 1; }
  marked_failed || { echo "not failed for good: $(in_machine systemctl show -P SubState "$unit")"; in_machine systemctl --no-pager status "$unit"; return 1; }
  local restarts
  restarts="$(in_machine systemctl show -P NRestarts "$unit")"
  [ "$restarts" = 0 ] || { echo "restarted $restarts times"; return 1; }
  local status
  status="$(in_machine systemctl --no-pager status "$unit")"  # exits 3 for a failed unit
  grep -F "$2" <<<"$status" || { echo "$status"; return 1; }
  local journal
  journal="$(in_machine journalctl --no-pager -u "$unit" --after-cursor="$cursor")"
  [ "$(grep -cF "$2" <<<"$journal")" = 1 ] && ! grep -Eq 'Scheduled restart job|Start request repeated too quickly' <<<"$journal" ||
    { echo "$journal"; return 1; }
}
wrong_options_fail_once() {  # wrong_options_fail_once <options> <sentence>
  in_machine systemctl reset-failed "$unit"
  wrong_line_fails "TESVAR_DATASERVER_OPTIONS=\"$1\"" "$2"
}
check "a wrong options line fails once, its sentence in systemctl status" wrong_options_fail_once \
  "--host 0.0.0.0 --port 8420" 'listening on 0.0.0.0 needs --tls-cert and --tls-key'
# As the README says: the server's sentence is in systemctl status with sudo, not without.
sentence_shown_to_root() {
  local as_root as_user
  as_root="$(in_machine systemctl --no-pager status "$unit")"
  as_user="$(in_machine runuser -u nobody -- systemctl --no-pager status "$unit")"
  grep -qF "$1" <<<"$as_root" && ! grep -qF "$1" <<<"$as_user" || { echo "root: $as_root"; echo "nobody: $as_user"; return 1; }
}
check "the server's sentence is in systemctl status with sudo and not without" sentence_shown_to_root \
  'listening on 0.0.0.0 needs --tls-cert and --tls-key'
check "a TLS file that is not there fails once, its reason in systemctl status" wrong_options_fail_once \
  "--host 127.0.0.1 --port 8420 --tls-cert /etc/tesvar-dataserver/tls/none.pem --tls-key /etc/tesvar-dataserver/tls/none.key" \
  'cannot read the file of --tls-cert /etc/tesvar-dataserver/tls/none.pem: No such file or directory'
# The options put back as the package had them: the next restart starts the server at once and serves, and
# systemctl status shows this start, not the reason of a line that is gone.
mended_line_starts() {
  cp "$work/options" "$options"
  local cursor
  cursor="$(journal_cursor)"
  in_machine systemctl restart "$unit" || { echo "the mended line does not start"; in_machine systemctl --no-pager status "$unit"; return 1; }
  [ "$(in_machine systemctl show -P ActiveState "$unit")" = active ] && [ "$(ping_status "$key")" = 200 ] ||
    { in_machine systemctl --no-pager status "$unit"; return 1; }
  local status
  status="$(in_machine systemctl --no-pager status "$unit")"
  grep -q 'Active: active (running)' <<<"$status" && grep -q 'listening on 127.0.0.1:8420' <<<"$status" &&
    ! grep -Eq 'options file|unknown option|does not read|cannot listen|cannot use|is not the key' <<<"$status" || { echo "$status"; return 1; }
  ! in_machine journalctl --no-pager -u "$unit" --after-cursor="$cursor" | grep 'Start request repeated too quickly'
}
# Three wrong lines in a minute, each with its restart, and then the line mended: the next restart starts the
# server (a start refused for its options does not count toward the start limit).
mended_after_three_wrong_lines() {
  in_machine systemctl reset-failed "$unit"
  wrong_line_fails '--host 0.0.0.0 --tls-cert /etc/tesvar-dataserver/tls/server.pem --tls-key /etc/tesvar-dataserver/tls/server.key' \
    'line 1 of the options file /etc/tesvar-dataserver/options is no options line and would be passed over' || return 1
  wrong_line_fails 'TESVAR_DATASERVER_OPTIONS="--host 127.0.0.1 --prot 8420"' 'unknown option --prot' || return 1
  wrong_line_fails 'TESVAR_DATASERVER_OPTION="--host 127.0.0.1 --port 8420"' 'sets TESVAR_DATASERVER_OPTION, which the server does not read' || return 1
  mended_line_starts
}
check "three wrong options lines in a minute, then the mended line starts with its restart" mended_after_three_wrong_lines

# Options the server finds wrong only when it listens, as the service's own user: a port below 1024, an address
# the machine does not have, a certificate file that holds a request, the key of another certificate. Each is
# refused as a wrong line is (once, no restart, its sentence in systemctl status), four in a minute; the mended
# line then starts at once. The certificate, its key, a request and another key, made here for localhost.
tls=/etc/tesvar-dataserver/tls
tls_files() {
  local made="$work/tls"
  mkdir -p "$made"
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 30 -subj /CN=localhost \
    -addext subjectAltName=DNS:localhost,IP:127.0.0.1 -keyout "$made/server.key" -out "$made/server.pem" &&
    openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj /CN=localhost \
      -keyout "$made/request.key" -out "$made/request.pem" &&
    openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:prime256v1 -out "$made/other.key" || return 1
  cp "$made/server.pem" "$made/server.key" "$made/request.pem" "$made/other.key" "$root$tls/" &&
    in_machine chown tesvar-dataserver:tesvar-dataserver "$tls/server.pem" "$tls/server.key" "$tls/request.pem" "$tls/other.key" &&
    in_machine chmod 0640 "$tls/server.pem" "$tls/server.key" "$tls/request.pem" "$tls/other.key"
}
check "a certificate, its key, a request and another key for the options below" tls_files
listen_options_then_mended() {
  in_machine systemctl reset-failed "$unit"
  local line sentence
  while IFS='|' read -r line sentence; do
    wrong_line_fails "TESVAR_DATASERVER_OPTIONS=\"$line\"" "$sentence" || { echo "options: $line"; return 1; }
  done <<CASES
--host 127.0.0.1 --port 443|cannot listen on 127.0.0.1:443: Permission denied (a port below 1024 needs rights the server does not have; choose one from 1024)
--host 192.0.2.10 --port 8420 --tls-cert $tls/server.pem --tls-key $tls/server.key|cannot listen on 192.0.2.10:8420: Cannot assign requested address (no such address on this computer)
--host 127.0.0.1 --port 8420 --tls-cert $tls/request.pem --tls-key $tls/server.key|cannot use the TLS certificate $tls/request.pem
--host 127.0.0.1 --port 8420 --tls-cert $tls/server.pem --tls-key $tls/other.key|cannot use the TLS key $tls/other.key
CASES
  mended_line_starts
}
check "options found wrong only when listening each fail once, then the mended line starts with its restart" \
  listen_options_then_mended

# A failure that a restart might mend (here a keys file the service cannot read) is tried three times in a
# minute and then marked failed, not tried again every few seconds without end.
start_limit() {
  cp "$work/options" "$options"
  in_machine systemctl reset-failed "$unit"
  chmod 0000 "$root/etc/tesvar-dataserver/keys"
  in_machine systemctl restart "$unit"
  until_true 90 marked_failed || { in_machine systemctl --no-pager status "$unit"; return 1; }
  local restarts journal
  restarts="$(in_machine systemctl show -P NRestarts "$unit")"
  journal="$(in_machine journalctl --no-pager -u "$unit")"
  echo "failed after $restarts restarts"
  [ "$restarts" -ge 1 ] && [ "$restarts" -le 3 ] && grep -q 'Start request repeated too quickly' <<<"$journal" &&
    grep -q 'tesvar-dataserver: cannot read the keys file /etc/tesvar-dataserver/keys' <<<"$journal" || { echo "$journal" | tail -20; return 1; }
}
check "a server that keeps failing is marked failed after three starts" start_limit
chmod 0600 "$root/etc/tesvar-dataserver/keys"
restarts_after_kill() {
  in_machine systemctl reset-failed "$unit"
  in_machine systemctl start "$unit"
  until_true 60 listening || return 1
  local before after
  before="$(in_machine systemctl show -P MainPID "$unit")"
  in_machine systemctl kill -s KILL "$unit"
  new_main() { after="$(in_machine systemctl show -P MainPID "$unit")"; [ "$after" != 0 ] && [ "$after" != "$before" ]; }
  until_true 60 new_main || { echo "main pid $before, then $after"; return 1; }
  until_true 60 listening && [ "$(ping_status "$key")" = 200 ]
}
check "the service restarts after kill -9" restarts_after_kill

# A server that crashes soon after each start (here killed with SIGSEGV once it serves) is started again after
# the first two crashes and refused the fourth start: three starts in a minute, as for any failure a restart
# may mend. Each step waits for its event: the next start serving (a main process of its own, running), or the
# start limit's refusal in the journal.
crash_loop_stops_after_three() {
  cp "$work/options" "$options"
  in_machine systemctl reset-failed "$unit"
  local cursor
  cursor="$(journal_cursor)"
  in_machine systemctl restart "$unit" || { in_machine systemctl --no-pager status "$unit"; return 1; }
  local crashes=0 pid seen journal refused=0
  # One look at the unit: its states and main process read together.
  look() { seen="$(in_machine systemctl show -p ActiveState -p SubState -p MainPID "$unit" | sort | tr '\n' ' ')"; }
  started_again() {
    look
    [[ "$seen" == "ActiveState=active MainPID="* ]] && [[ "$seen" == *" SubState=running "* ]] &&
      [[ "$seen" != *"MainPID=0 "* ]] && [[ "$seen" != *"MainPID=$pid "* ]]
  }
  limit_refused() { in_machine journalctl --no-pager -u "$unit" --after-cursor="$cursor" | grep -q 'Start request repeated too quickly'; }
  next_step() { started_again || limit_refused; }
  look
  pid="$(in_machine systemctl show -P MainPID "$unit")"
  while [ "$crashes" -lt 5 ]; do
    [ "$pid" -gt 0 ] && in_machine sh -c 'kill -SEGV "$1"' sh "$pid" || { echo "cannot signal $pid ($seen)"; return 1; }
    crashes=$((crashes + 1))
    until_true 60 next_step || { echo "after crash $crashes: $seen"; in_machine systemctl --no-pager status "$unit"; return 1; }
    limit_refused && { refused=1; break; }
    pid="$(in_machine systemctl show -P MainPID "$unit")"
  done
  local starts state
  journal="$(in_machine journalctl --no-pager -u "$unit" --after-cursor="$cursor")"
  starts="$(grep -c 'tesvar-dataserver: listening on' <<<"$journal")"
  state="$(in_machine systemctl show -P ActiveState "$unit")/$(in_machine systemctl show -P SubState "$unit")"
  echo "$state ($(in_machine systemctl show -P Result "$unit")) after $crashes crashes and $starts starts"
  [ "$refused" = 1 ] && [ "$state" = failed/failed ] && [ "$crashes" = 3 ] && [ "$starts" = 3 ] || { echo "$journal" | tail -30; return 1; }
}
check "a server that crashes after each start is marked failed after three starts" crash_loop_stops_after_three

# A purge deletes the company files, the keys and the unit's state, and says so.
purged() {
  in_machine apt-get purge -y -q tesvar-dataserver >"$work/purge.log" 2>&1 || { cat "$work/purge.log"; return 1; }
  grep -q 'deleting the company files' "$work/purge.log" || { cat "$work/purge.log"; return 1; }
  [ ! -e "$root/var/lib/tesvar-dataserver" ] && [ ! -e "$root/etc/tesvar-dataserver/keys" ] &&
    [ ! -e "$root/etc/systemd/system/$unit" ] && [ ! -e "$root/etc/systemd/system/multi-user.target.wants/$unit" ]
}
check "a purge deletes the company files, the keys and the unit's links" purged

echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
