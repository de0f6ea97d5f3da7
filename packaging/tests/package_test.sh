#!/usr/bin/env bash
# Builds both Debian packages from the build folder given, checks their metadata and contents, and starts
# each unpacked program from a temporary root: the desktop program until its first-run wizard shows, the data
# server until it answers a ping on loopback. Nothing is installed: the machine is left as it was.
#   package_test.sh <source folder> <build folder>
set -uo pipefail
source_dir="$1"
build_dir="$2"
# The packages are built in a folder of their own beside the tests' build: the tests that run the build's
# programs at the same time expect them as they were built, with the project's version.
package_dir="$build_dir/package-build"
# Its programs link the libraries the build beside it has made, rather than compiling every area again (a
# sanitizer build's libraries need their runtime, so those are compiled there).
libraries=(--libraries-from "$build_dir")
grep -Eq '^TESVAR_[AT]SAN:BOOL=ON$' "$build_dir/CMakeCache.txt" && libraries=()
work="$(mktemp -d)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; done
  rm -rf "$work"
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

# Packed first with a version of its own, then as it is (which puts the package folder back to the project's version).
"$source_dir/scripts/package" --build-dir "$package_dir" "${libraries[@]}" --fast-compression --out "$work/versioned" --version 7.3.91-2 >"$work/package-versioned.log" 2>&1 || {
  echo "scripts/package --version 7.3.91-2 failed:"
  cat "$work/package-versioned.log"
  exit 1
}
"$source_dir/scripts/package" --build-dir "$package_dir" "${libraries[@]}" --fast-compression --out "$work/out" >"$work/package.log" 2>&1 || {
  echo "scripts/package failed:"
  cat "$work/package.log"
  exit 1
}
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$package_dir/CMakeCache.txt")-1"
arch="$(dpkg --print-architecture)"
# Where this release keeps system units (/lib/systemd/system on Debian 12, /usr/lib/systemd/system on 13).
unit_dir="$(sed -n 's/^TESVAR_SYSTEMD_UNIT_DIR:INTERNAL=//p' "$package_dir/CMakeCache.txt")"
program_deb="$work/out/tesvar_${version}_${arch}.deb"
server_deb="$work/out/tesvar-dataserver_${version}_${arch}.deb"
check "both packages are built" test -s "$program_deb" -a -s "$server_deb"

# The program names itself by the package's upstream version: in its binary, its AppStream file and both manual pages.
stamped_everywhere() {
  local root="$work/root-versioned" missing=0
  mkdir -p "$root"
  dpkg-deb -x "$work/versioned/tesvar_7.3.91-2_${arch}.deb" "$root" && dpkg-deb -x "$work/versioned/tesvar-dataserver_7.3.91-2_${arch}.deb" "$root" ||
    return 1
  grep -aq '7\.3\.91' "$root/usr/bin/tesvar" || { echo "the binary names another version"; missing=1; }
  grep -q '<release version="7\.3\.91"' "$root/usr/share/metainfo/sa.tesvar.Tesvar.metainfo.xml" ||
    { grep release "$root/usr/share/metainfo/sa.tesvar.Tesvar.metainfo.xml"; missing=1; }
  local page
  for page in tesvar tesvar-dataserver; do
    zcat "$root/usr/share/man/man1/$page.1.gz" | head -1 | grep -q '"Tesvar 7\.3\.91"' || { zcat "$root/usr/share/man/man1/$page.1.gz" | head -1; missing=1; }
  done
  # Both programs say it when asked, the program without a display.
  [ "$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$root/usr/bin/tesvar" --version 2>&1)" = "tesvar 7.3.91" ] ||
    { echo "tesvar --version: $(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$root/usr/bin/tesvar" --version 2>&1)"; missing=1; }
  [ "$("$root/usr/bin/tesvar-dataserver" --version 2>&1)" = "tesvar-dataserver 7.3.91" ] ||
    { echo "tesvar-dataserver --version: $("$root/usr/bin/tesvar-dataserver" --version 2>&1)"; missing=1; }
  # Packed again without a version, the program names the project's version once more.
  grep -aq '7\.3\.91' "$work/root-program/usr/bin/tesvar" && { echo "the project's build still names 7.3.91"; missing=1; }
  grep -q "<release version=\"${version%-*}\"" "$work/root-program/usr/share/metainfo/sa.tesvar.Tesvar.metainfo.xml" || missing=1
  return $missing
}

field() { dpkg-deb --field "$1" "$2"; }
has_field() {  # has_field <deb> <field> <extended regular expression>
  field "$1" "$2" | grep -Eq "$3" || { echo "$2: $(field "$1" "$2")"; return 1; }
}
check "the program's name and version" has_field "$program_deb" Package '^tesvar$'
check "the program's version is the project's" has_field "$program_deb" Version "^${version//./\\.}$"
check "the program depends on Qt and the libraries it links" has_field "$program_deb" Depends 'libqt6widgets6'
check "the program depends on the Arabic fonts and the CUPS client" has_field "$program_deb" Depends 'fonts-noto-core.*cups-client'
check "Chromium and its driver are only recommended" has_field "$program_deb" Recommends 'chromium.*chromium-driver'
check "chromium is no hard dependency" bash -c "! dpkg-deb --field '$program_deb' Depends | grep -q chromium"
check "the server's name" has_field "$server_deb" Package '^tesvar-dataserver$'
check "the server depends on the libraries it links and adduser" has_field "$server_deb" Depends 'libssl3.*adduser|adduser.*libssl3'
# A server without a desktop: what it links is Qt-free and GUI-free, so installing it pulls no X11, Mesa or LLVM.
check "the server depends on no desktop, picture, spreadsheet or HTTP client library" bash -c "
  depends=\"\$(dpkg-deb --field '$server_deb' Depends)\"
  echo \"Depends: \$depends\"
  ! grep -Eiq 'libqt6|libgl1|libglx|libopengl|libegl|libx11|libxcb|libwayland|libxlsxwriter|libcurl|libzip|libpugixml' <<<\"\$depends\""
check "the server's maintainer scripts" bash -c "dpkg-deb --ctrl-tarfile '$server_deb' | tar -t | grep -c -E '^\\./(postinst|prerm|postrm|conffiles)$' | grep -qx 4"

dpkg-deb --contents "$program_deb" | awk '{ print $NF }' | sed 's|^\./|/|' >"$work/program.files"
dpkg-deb --contents "$server_deb" | awk '{ print $NF }' | sed 's|^\./|/|' >"$work/server.files"
listed() {  # listed <list> <path>…
  local list="$1" missing=0
  shift
  for path in "$@"; do grep -qx -- "$path" "$list" || { echo "missing: $path"; missing=1; }; done
  return $missing
}
check "the program's files where the file-system layout puts them" listed "$work/program.files" \
  /usr/bin/tesvar /usr/lib/tesvar/tesvar-xls-reader \
  /usr/share/tesvar/edition.txt /usr/share/tesvar/whatsapp_page.js \
  /usr/share/tesvar/fontconfig/print-font-aliases.conf \
  /usr/share/applications/sa.tesvar.Tesvar.desktop /usr/share/metainfo/sa.tesvar.Tesvar.metainfo.xml \
  /usr/share/icons/hicolor/scalable/apps/sa.tesvar.Tesvar.svg \
  /usr/share/icons/hicolor/16x16/apps/sa.tesvar.Tesvar.png /usr/share/icons/hicolor/48x48/apps/sa.tesvar.Tesvar.png \
  /usr/share/icons/hicolor/256x256/apps/sa.tesvar.Tesvar.png \
  /usr/share/man/man1/tesvar.1.gz /usr/share/doc/tesvar/copyright /usr/share/doc/tesvar/changelog.Debian.gz
check "the translation tables travel with the program" grep -q '^/usr/share/tesvar/translations/exact/.*\.tsv$' "$work/program.files"
if [ -f "$source_dir/.cache/wa-js/wppconnect-wa.js" ]; then
  check "the WhatsApp page library with its licence" listed "$work/program.files" \
    /usr/share/tesvar/wppconnect-wa.js /usr/share/tesvar/wppconnect-wa.LICENSE
fi
check "the server's files where the file-system layout puts them" listed "$work/server.files" \
  /usr/bin/tesvar-dataserver "$unit_dir/tesvar-dataserver.service" /etc/tesvar-dataserver/options \
  /usr/share/man/man1/tesvar-dataserver.1.gz /usr/share/doc/tesvar-dataserver/copyright
check "nothing under /usr/local" bash -c "! grep -h '^/usr/local' '$work/program.files' '$work/server.files'"

mkdir -p "$work/root-program" "$work/root-server"
dpkg-deb -x "$program_deb" "$work/root-program"
dpkg-deb -x "$server_deb" "$work/root-server"
no_build_path() {  # no file of the unpacked trees names the folders it was built in
  local hits
  hits="$(grep -rlaF -e "$source_dir/" -e "$build_dir/" "$work/root-program" "$work/root-server")"
  [ -z "$hits" ] || { echo "build paths in: $hits"; return 1; }
}
check "no build path inside a binary or file" no_build_path
check "scripts/package --version stamps the program's own version too" stamped_everywhere
check "the desktop entry is valid and named in Arabic and English" bash -c "
  desktop-file-validate '$work/root-program/usr/share/applications/sa.tesvar.Tesvar.desktop' &&
  grep -q '^Name\\[ar\\]=' '$work/root-program/usr/share/applications/sa.tesvar.Tesvar.desktop' &&
  grep -q '^Comment\\[ar\\]=' '$work/root-program/usr/share/applications/sa.tesvar.Tesvar.desktop'"
check "AppStream accepts the metainfo" appstreamcli validate --no-net "$work/root-program/usr/share/metainfo/sa.tesvar.Tesvar.metainfo.xml"
# systemd checks the unit as installed, with its program and manual page taken from the unpacked tree.
unit_verifies() {
  mkdir -p "$work/unit"
  sed "s|/usr/bin/tesvar-dataserver|$work/root-server/usr/bin/tesvar-dataserver|" \
    "$work/root-server$unit_dir/tesvar-dataserver.service" >"$work/unit/tesvar-dataserver.service"
  local out
  out="$(MANPATH="$work/root-server/usr/share/man:" systemd-analyze verify "$work/unit/tesvar-dataserver.service" 2>&1)" &&
    [ -z "$out" ] || { echo "$out"; return 1; }
}
check "systemd accepts the unit" unit_verifies
check "the unit is hardened and listens on loopback by default" bash -c "
  unit='$work/root-server$unit_dir/tesvar-dataserver.service'
  for line in NoNewPrivileges=yes ProtectSystem=strict ProtectHome=yes PrivateTmp=yes User=tesvar-dataserver \\
      ReadWritePaths=/var/lib/tesvar-dataserver Restart=on-failure 'RestrictAddressFamilies=AF_INET AF_INET6 AF_UNIX' \\
      StartLimitIntervalSec=60 StartLimitBurst=3 RestartPreventExitStatus=2 \"ExecReload=/bin/sh -c 'kill -HUP \\\$MAINPID'\" \\
      Type=notify; do
    grep -qx \"\$line\" \"\$unit\" || { echo \"missing: \$line\"; exit 1; }
  done
  grep -q '^ExecStart=/usr/bin/tesvar-dataserver .* --options /etc/tesvar-dataserver/options\$' \"\$unit\" || { echo 'no options file'; exit 1; }
  grep -q '^TESVAR_DATASERVER_OPTIONS=\"--host 127.0.0.1 ' '$work/root-server/etc/tesvar-dataserver/options'"
check "the manual pages read" bash -c "
  MANWIDTH=100 man -l '$work/root-program/usr/share/man/man1/tesvar.1.gz' | grep -q TESVAR_HOME &&
  MANWIDTH=100 man -l '$work/root-server/usr/share/man/man1/tesvar-dataserver.1.gz' | grep -q -- --hash-key"

# The unpacked program, as a new user starts it: its own folders under a fresh TESVAR_HOME, its files found
# under the unpacked /usr/share/tesvar, until its first-run wizard shows.
program_starts() {
  local home="$work/home" log="$work/program.log"
  mkdir -p "$home"
  QT_QPA_PLATFORM=offscreen TESVAR_HOME="$home" HOME="$home" XDG_DATA_HOME="$home/data" \
    TESVAR_TEST= "$work/root-program/usr/bin/tesvar" >"$log" 2>&1 &
  local pid=$!
  pids+=("$pid")
  for _ in $(seq 1 600); do
    grep -q 'tesvar: stage AppStage.setup' "$log" && return 0
    kill -0 "$pid" 2>/dev/null || { echo "the program ended:"; cat "$log"; return 1; }
    sleep 0.2
  done
  echo "no wizard after two minutes:"
  cat "$log"
  return 1
}
check "the unpacked program starts to its first-run wizard" program_starts

# The unpacked server with the options file as installed (on a free port in place of its own) and a keys file
# of one company; a ping with its key answers, one with another key is refused.
server_answers() {
  local key="test-$RANDOM-$RANDOM" log="$work/server.log"
  mkdir -p "$work/data"
  echo "shop $(echo "$key" | "$work/root-server/usr/bin/tesvar-dataserver" --hash-key)" >"$work/keys"
  "$work/root-server/usr/bin/tesvar-dataserver" --data "$work/data" --keys "$work/keys" \
    --options "$work/root-server/etc/tesvar-dataserver/options" --port 0 >"$log" 2>&1 &
  local pid=$! port=""
  pids+=("$pid")
  for _ in $(seq 1 600); do
    port="$(sed -n 's/^tesvar-dataserver: listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$log")"
    [ -n "$port" ] && break
    kill -0 "$pid" 2>/dev/null || { echo "the server ended:"; cat "$log"; return 1; }
    sleep 0.2
  done
  [ -n "$port" ] || { echo "the server did not listen:"; cat "$log"; return 1; }
  local ok refused
  ok="$(curl -s -o /dev/null -w '%{http_code}' --max-time 30 -H 'x-company: shop' -H "x-api-key: $key" "http://127.0.0.1:$port/api/ping")"
  refused="$(curl -s -o /dev/null -w '%{http_code}' --max-time 30 -H 'x-company: shop' -H 'x-api-key: wrong' "http://127.0.0.1:$port/api/ping")"
  [ "$ok" = 200 ] && [ "$refused" = 401 ] || { echo "ping: $ok, with another key: $refused"; cat "$log"; return 1; }
}
check "the unpacked server answers a ping on loopback" server_answers
# The certificate as docs/data-server-certificates.md makes it (a company authority and a certificate it signs for the server's name
# and address): the server speaks TLS with it, and a client that trusts only the authority connects by the name
# and by the address, the certificate checked.
readme_certificate() {
  local tls="$work/tls" log="$work/tls-server.log" key="tls-$RANDOM-$RANDOM"
  mkdir -p "$tls"
  (cd "$tls" &&
    openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 3650 -subj "/CN=Tesvar authority of the company" \
      -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign -keyout ca.key -out ca.crt &&
    openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj "/CN=localhost" -keyout server.key -out server.csr &&
    printf 'subjectAltName=DNS:localhost,IP:127.0.0.1\nextendedKeyUsage=serverAuth\nbasicConstraints=critical,CA:FALSE\n' >server.ext &&
    openssl x509 -req -in server.csr -CA ca.crt -CAkey ca.key -CAcreateserial -days 825 -extfile server.ext -out server.pem &&
    chmod 0600 ca.key && chmod 0400 server.key) >"$work/openssl.log" 2>&1 || { cat "$work/openssl.log"; return 1; }
  echo "shop $(echo "$key" | "$work/root-server/usr/bin/tesvar-dataserver" --hash-key)" >"$work/tls-keys"
  mkdir -p "$work/tls-data"
  "$work/root-server/usr/bin/tesvar-dataserver" --data "$work/tls-data" --keys "$work/tls-keys" --host 127.0.0.1 --port 0 \
    --tls-cert "$tls/server.pem" --tls-key "$tls/server.key" >"$log" 2>&1 &
  local pid=$! port=""
  pids+=("$pid")
  for _ in $(seq 1 600); do
    port="$(sed -n 's/^tesvar-dataserver: listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$log")"
    [ -n "$port" ] && break
    kill -0 "$pid" 2>/dev/null || { cat "$log"; return 1; }
    sleep 0.2
  done
  [ -n "$port" ] || { cat "$log"; return 1; }
  local url status
  for url in "https://localhost:$port/api/ping" "https://127.0.0.1:$port/api/ping"; do
    status="$(curl -s -o /dev/null -w '%{http_code}' --max-time 30 --cacert "$tls/ca.crt" -H 'x-company: shop' -H "x-api-key: $key" "$url")"
    [ "$status" = 200 ] || { echo "$url: $status"; cat "$log"; return 1; }
  done
  # With the system's store alone (the authority not added to it) the same certificate is refused.
  curl -s -o /dev/null --max-time 30 "https://localhost:$port/api/ping"
  status=$?
  [ "$status" = 60 ] || { echo "curl without the authority: exit $status"; return 1; }
}
check "the documented certificate is accepted by a client that trusts its authority" readme_certificate
# The keys an administrator makes: the server makes one itself, and an empty key is refused, not hashed.
new_key_opens() {
  local server="$work/root-server/usr/bin/tesvar-dataserver" keys="$work/new-keys" log="$work/new-key-server.log" key
  key="$("$server" --keys "$keys" --new-key shop 2>"$work/new-key.err")" || { cat "$work/new-key.err"; return 1; }
  [ "${#key}" = 48 ] && grep -q 'shown only this once' "$work/new-key.err" || { echo "key: $key"; cat "$work/new-key.err"; return 1; }
  [ "$(stat -c %a "$keys")" = 600 ] && [ "$(grep -c . "$keys")" = 1 ] || { stat "$keys"; cat "$keys"; return 1; }
  ! grep -q "$key" "$keys" || { echo "the key itself is in the keys file"; return 1; }
  mkdir -p "$work/new-key-data"
  "$server" --data "$work/new-key-data" --keys "$keys" --host 127.0.0.1 --port 0 >"$log" 2>&1 &
  local pid=$! port=""
  pids+=("$pid")
  for _ in $(seq 1 600); do
    port="$(sed -n 's/^tesvar-dataserver: listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$log")"
    [ -n "$port" ] && break
    kill -0 "$pid" 2>/dev/null || { cat "$log"; return 1; }
    sleep 0.2
  done
  [ "$(curl -s -o /dev/null -w '%{http_code}' --max-time 30 -H 'x-company: shop' -H "x-api-key: $key" "http://127.0.0.1:$port/api/ping")" = 200 ]
}
check "a key made with --new-key opens its company" new_key_opens
# The README's recipe as an administrator runs it five times in a row, with no restart: each key made with
# --new-key opens its company once the server has read the changed keys file, a SIGHUP (systemctl reload)
# reads it again too, and a key taken out of the file is refused from then on.
keys_read_again() {
  local server="$work/root-server/usr/bin/tesvar-dataserver" keys="$work/reload-keys" log="$work/reload-server.log"
  mkdir -p "$work/reload-data"
  "$server" --keys "$keys" --new-key first >"$work/reload-first.key" 2>/dev/null || return 1
  "$server" --data "$work/reload-data" --keys "$keys" --host 127.0.0.1 --port 0 >"$log" 2>&1 &
  local pid=$! port=""
  pids+=("$pid")
  for _ in $(seq 1 600); do
    port="$(sed -n 's/^tesvar-dataserver: listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$log")"
    [ -n "$port" ] && break
    kill -0 "$pid" 2>/dev/null || { cat "$log"; return 1; }
    sleep 0.2
  done
  [ -n "$port" ] || { cat "$log"; return 1; }
  # read_again <count>: waits for the server's count-th reading of the keys file.
  read_again() {
    for _ in $(seq 1 600); do
      [ "$(grep -c '^tesvar-dataserver: read the keys file .* again: ' "$log")" -ge "$1" ] && return 0
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.2
    done
    echo "the keys file was not read a ${1}th time:"; cat "$log"; return 1
  }
  ping() { curl -s -o /dev/null -w '%{http_code}' --max-time 30 -H "x-company: $1" -H "x-api-key: $2" "http://127.0.0.1:$port/api/ping"; }
  local round key readings=0 status
  for round in 1 2 3 4 5; do
    key="$("$server" --keys "$keys" --new-key "shop$round" 2>/dev/null)" || return 1
    readings=$((readings + 1))
    read_again "$readings" || return 1
    status="$(ping "shop$round" "$key")"
    [ "$status" = 200 ] || { echo "round $round, after the change: $status"; cat "$log"; return 1; }
    kill -HUP "$pid"
    readings=$((readings + 1))
    read_again "$readings" || return 1
    status="$(ping "shop$round" "$key")"
    [ "$status" = 200 ] || { echo "round $round, after SIGHUP: $status"; cat "$log"; return 1; }
  done
  grep -q "again: 6 keys$" "$log" || { cat "$log"; return 1; }
  sed -i '/^first /d' "$keys"
  read_again $((readings + 1)) || return 1
  status="$(ping first "$(cat "$work/reload-first.key")")"
  [ "$status" = 401 ] || { echo "a key taken out still answers $status"; cat "$log"; return 1; }
  kill -0 "$pid" 2>/dev/null || { echo "the server ended"; cat "$log"; return 1; }
}
check "adding and removing keys needs no restart, five times in a row" keys_read_again
empty_key_refused() {
  local input status
  for input in '' $'\n' $'  \n' $'\r\n'; do
    printf '%s' "$input" | "$work/root-server/usr/bin/tesvar-dataserver" --hash-key >"$work/hash.out" 2>"$work/hash.err"
    status=$?
    [ "$status" = 2 ] && [ ! -s "$work/hash.out" ] && grep -q 'no key' "$work/hash.err" ||
      { echo "input $(printf '%q' "$input"): status $status"; cat "$work/hash.out" "$work/hash.err"; return 1; }
  done
}
check "--hash-key refuses an empty key with a sentence" empty_key_refused
# A wrong options line, or a TLS file that is not there, is refused at once with status 2 (the unit does not
# start it again, and systemctl status shows the sentence) in one sentence.
refused_options() {
  local server="$work/root-server/usr/bin/tesvar-dataserver" options sentence status
  while IFS='|' read -r options sentence; do
    # shellcheck disable=SC2086
    "$server" --data "$work/data-refused" --keys "$work/keys" $options >"$work/refused.out" 2>"$work/refused.err"
    status=$?
    [ "$status" = 2 ] && grep -qF "tesvar-dataserver: $sentence" "$work/refused.err" && [ "$(wc -l <"$work/refused.err")" = 1 ] ||
      { echo "$options: status $status"; cat "$work/refused.err"; return 1; }
  done <<'EOF_CASES'
--host 0.0.0.0 --port 8420|listening on 0.0.0.0 needs --tls-cert and --tls-key
--host 127.0.0.1 --port eighty|--port needs a port number from 0 to 65535, not eighty
--host 127.0.0.1 --port 70000|--port needs a port number from 0 to 65535, not 70000
--host 127.0.0.1 --prot 8420|unknown option --prot
--host 127.0.0.1 --tls-cert /x.pem|--tls-cert and --tls-key go together
--host 127.0.0.1 --max-reply 0|--max-reply needs a whole number of MiB from 1, not 0
--host|--host needs a value after it
--host 127.0.0.1 --tls-cert /nonexistent/server.pem --tls-key /nonexistent/server.key|cannot read the file of --tls-cert /nonexistent/server.pem: No such file or directory
EOF_CASES
}
check "a wrong options line is refused at once with its sentence" refused_options
check "the server's --help says its options" bash -c "'$work/root-server/usr/bin/tesvar-dataserver' --help | grep -q -- '--tls-cert'"

# bootstrap on a machine that cannot reach the npm registry says so, and how to bring the library in, instead
# of ending without a word (a copy of bootstrap in a checkout of its own, the registry a closed loopback port).
fetch_failure_said() {
  mkdir -p "$work/checkout/scripts"
  cp "$source_dir/scripts/bootstrap" "$work/checkout/scripts/"
  npm_config_registry=http://127.0.0.1:9/ npm_config_fetch_retries=0 npm_config_cache="$work/npm-cache" \
    "$work/checkout/scripts/bootstrap" >"$work/bootstrap.out" 2>"$work/bootstrap.err"
  local status=$?
  [ "$status" != 0 ] && grep -q 'could not fetch @wppconnect/wa-js .* from the npm registry' "$work/bootstrap.err" &&
    grep -q 'ECONNREFUSED' "$work/bootstrap.err" && grep -q 'copy .cache/wa-js/ from a checkout' "$work/bootstrap.err" ||
    { echo "status $status"; cat "$work/bootstrap.out" "$work/bootstrap.err"; return 1; }
}
if command -v npm >/dev/null; then
  check "bootstrap says plainly that the npm library could not be fetched" fetch_failure_said
fi

if command -v lintian >/dev/null; then
  check "lintian reports no error" lintian --fail-on error "$program_deb" "$server_deb"
fi

echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
