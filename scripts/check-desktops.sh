#!/usr/bin/env bash
# make check-desktops: runs real desktops one after another (each in its own
# home, runtime folder, session bus and display), composes with two monitors of
# different sizes, and compares what every monitor shows with its own part of
# the composed picture. Prints a table of desktop, layout, monitor and
# differing pixels; exits 1 when any monitor differs or a desktop could not
# run. Installs the desktops it needs with apt (root or sudo). Not for CI.
#
#   scripts/check-desktops.sh BUILD [DESKTOP...]
#   DESKTOP: gnome gnome-fractional kde-x11 kde-wayland xfce mate cinnamon sway
set -uo pipefail

build=${1:-build}
shift || true
all=(gnome gnome-fractional kde-x11 kde-wayland xfce mate cinnamon sway)
wanted=("$@")
[ ${#wanted[@]} -eq 0 ] && wanted=("${all[@]}")
bin=$(cd "$build/bin" && pwd) || { echo "check-desktops: no build in $build" >&2; exit 1; }
[ -x "$bin/orbiscape" ] || { echo "check-desktops: $bin/orbiscape is not built" >&2; exit 1; }

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
# ImageMagick's own programs, whatever else PATH holds under those names.
convert=/usr/bin/convert compare=/usr/bin/compare import=/usr/bin/import

# Rows at the top and bottom of every monitor left out of the comparison:
# panels and docks sit there.
margin=${CHECK_DESKTOPS_MARGIN:-64}
# Seconds a desktop gets to show a new picture (GNOME fades for about two).
settle=${CHECK_DESKTOPS_SETTLE:-6}

packages() {
  case $1 in
    gnome|gnome-fractional) echo gnome-shell gnome-screenshot gnome-settings-daemon ;;
    kde-x11) echo plasma-desktop plasma-workspace kwin-x11 qdbus-qt5 ;;
    kde-wayland) echo plasma-desktop plasma-workspace kwin-wayland qtwayland5 qdbus-qt5 kde-spectacle kscreen ;;
    xfce) echo xfdesktop4 xfconf xfwm4 ;;
    mate) echo caja marco mate-settings-daemon ;;
    cinnamon) echo cinnamon cinnamon-session ;;
    sway) echo sway grim ;;
  esac
}

install_desktops() {
  local list=(imagemagick xserver-xorg-core xserver-xorg-video-dummy x11-xserver-utils dbus-x11 dbus-daemon)
  for d in "${wanted[@]}"; do read -ra p <<<"$(packages "$d")"; list+=("${p[@]}"); done
  local missing=()
  for p in "${list[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "check-desktops: installing ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get -o DPkg::Lock::Timeout=1200 update -qq &&
    $sudo apt-get -o DPkg::Lock::Timeout=1200 install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

results=()
failed=0
pids=()
root=""

# Starts a program in the background, its output in $root/NAME.log.
spawn() {
  local name=$1
  shift
  "$@" >"$root/$name.log" 2>&1 &
  pids+=($!)
}

stop_all() {
  local p
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null; done
  sleep 1
  for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null; done
  pids=()
}

# A fresh home, runtime folder and session bus for one desktop.
new_session() {
  root=$(mktemp -d /tmp/orbiscape-desktop.XXXXXX)
  export HOME=$root/home XDG_CONFIG_HOME=$root/home/.config XDG_DATA_HOME=$root/home/.local/share
  export XDG_CACHE_HOME=$root/home/.cache XDG_STATE_HOME=$root/home/.local/state XDG_RUNTIME_DIR=$root/run
  mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME"
  mkdir -m 0700 "$XDG_RUNTIME_DIR"
  unset DISPLAY WAYLAND_DISPLAY SWAYSOCK XDG_CURRENT_DESKTOP XDG_SESSION_DESKTOP DESKTOP_SESSION XDG_SESSION_TYPE
  dbus-daemon --session --fork --print-address=1 --print-pid=1 >"$root/bus" || return 1
  export DBUS_SESSION_BUS_ADDRESS=$(sed -n 1p "$root/bus")
  pids+=("$(sed -n 2p "$root/bus")")
  # What the program may fetch: nothing from outside.
  local s
  for s in "CenterOn 1001" "Clouds 0" "AutoUpdateClouds 0" "CloudImageUrl ''" "CloudFeedHost ''" \
    "UpdateFreq 3600000"; do
    eval "\"$bin/orbiscape\" settings set $s" >/dev/null || return 1
  done
}

end_session() {
  stop_all
  [ -n "${KEEP:-}" ] && echo "check-desktops: kept $root" >&2 || rm -rf "$root"
}

# Xorg with the dummy driver: two outputs, 1280x720 beside 1024x768.
start_xorg() {
  local display=$1
  cat >"$root/dummy.conf" <<'EOF'
Section "Device"
  Identifier "dummy"
  Driver "dummy"
  VideoRam 256000
EndSection
Section "Monitor"
  Identifier "mon"
  HorizSync 5.0-1000.0
  VertRefresh 5.0-200.0
  Modeline "1280x720" 74.25 1280 1390 1430 1650 720 725 730 750
  Modeline "1024x768" 65.00 1024 1048 1184 1344 768 771 777 806
EndSection
Section "Screen"
  Identifier "screen"
  Device "dummy"
  Monitor "mon"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Virtual 4096 2048
    Modes "1280x720"
  EndSubSection
EndSection
Section "ServerFlags"
  Option "AutoAddDevices" "false"
  Option "AutoAddGPU" "false"
EndSection
EOF
  spawn xorg Xorg "$display" -config "$root/dummy.conf" -noreset -nolisten tcp -logfile "$root/xorg-server.log"
  export DISPLAY=$display XDG_SESSION_TYPE=x11
  for _ in $(seq 100); do xrandr >/dev/null 2>&1 && break; sleep 0.1; done
  two_outputs
}

two_outputs() {
  xrandr --output DUMMY0 --mode 1280x720 --pos 0x0 --primary &&
    { xrandr --addmode DUMMY1 1024x768 2>/dev/null || true; } &&
    xrandr --output DUMMY1 --mode 1024x768 --pos 1280x0
}

# Each active X monitor as "NAME W H X Y".
x_monitors() {
  xrandr --listactivemonitors | awk 'NR > 1 { split($3, g, "[/x+]"); print $4, g[1], g[3], g[5], g[6] }'
}

# Differing pixels between a monitor's screenshot and its part of the
# composite, panel rows left out.
differing() {
  local shot=$1 w=$2 h=$3 x=$4 y=$5
  local rows=$((h - 2 * margin))
  local crop="${w}x${rows}+0+${margin}"
  "$convert" "$root/composite.png" -crop "${w}x${h}+${x}+${y}" +repage -crop "$crop" +repage "$root/expected.png" &&
    "$convert" "$shot" -crop "$crop" +repage -alpha off "$root/shown.png" &&
    "$compare" -metric AE "$root/expected.png" "$root/shown.png" null: 2>&1 >/dev/null | awk '{ print int($1) }'
}

record() {
  local desktop=$1 layout=$2 monitor=$3 count=$4
  results+=("$desktop|$layout|$monitor|$count")
  [ "$count" = 0 ] || failed=1
}

# Composes, gives the desktop time, then compares every X monitor from a root
# screenshot.
compose_and_compare_x() {
  local desktop=$1 layout=$2
  if ! "$bin/orbiscape" compose >"$root/compose.log" 2>&1; then
    record "$desktop" "$layout" "-" "compose failed: $(tail -1 "$root/compose.log")"
    return
  fi
  "$convert" "$XDG_DATA_HOME/Orbiscape/current.bmp" -alpha off "$root/composite.png"
  sleep "$settle"
  "$import" -window root "$root/root.png"
  local name w h x y
  while read -r name w h x y; do
    "$convert" "$root/root.png" -crop "${w}x${h}+${x}+${y}" +repage "$root/$name.png"
    record "$desktop" "$layout" "$name ${w}x${h}+${x}+${y}" "$(differing "$root/$name.png" "$w" "$h" "$x" "$y")"
  done < <(x_monitors)
}

run_xfce() {
  start_xorg :61
  export XDG_CURRENT_DESKTOP=XFCE
  spawn xfconfd /usr/lib/x86_64-linux-gnu/xfce4/xfconf/xfconfd
  sleep 1
  xfconf-query -c xfce4-desktop -p /desktop-icons/style -n -t int -s 0
  spawn xfwm4 xfwm4
  spawn xfdesktop xfdesktop
  # Ready once it has written a picture for every output.
  local name _
  for _ in $(seq 60); do
    local ready=1
    while read -r name _; do
      xfconf-query -c xfce4-desktop -l | grep -q "monitor$name/workspace0/last-image" || ready=0
    done < <(x_monitors)
    [ $ready = 1 ] && break
    sleep 0.5
  done
  sleep 2
  compose_and_compare_x XFCE "1280x720 + 1024x768"
}

run_mate() {
  start_xorg :62
  export XDG_CURRENT_DESKTOP=MATE
  gsettings set org.mate.caja.desktop home-icon-visible false
  gsettings set org.mate.caja.desktop trash-icon-visible false
  gsettings set org.mate.caja.desktop computer-icon-visible false
  spawn marco marco --no-composite
  spawn caja caja --no-default-window --force-desktop
  sleep 5
  compose_and_compare_x MATE "1280x720 + 1024x768"
}

run_cinnamon() {
  start_xorg :63
  export XDG_CURRENT_DESKTOP=X-Cinnamon
  dbus-update-activation-environment --all
  gsettings set org.nemo.desktop desktop-layout "'false::false'" 2>/dev/null || true
  spawn cinnamon-session cinnamon-session --session cinnamon
  sleep 20
  # Its window manager resets the second output when it starts.
  two_outputs
  sleep 3
  compose_and_compare_x Cinnamon "1280x720 + 1024x768"
}

run_kde_x11() {
  start_xorg :64
  export XDG_CURRENT_DESKTOP=KDE KDE_FULL_SESSION=true
  # Services the bus starts (the activity manager plasmashell waits for) need the display.
  dbus-update-activation-environment --all
  # Without compositing the root window shows what plasmashell draws.
  spawn kwin env KWIN_COMPOSE=N kwin_x11
  spawn plasmashell plasmashell
  sleep 20
  compose_and_compare_x "KDE Plasma X11" "1280x720 + 1024x768"
}

# Composes, then compares each monitor the composition used (its -v log names
# them: "compose: Composing WxH for N monitors: WxH+X+Y:NAME,...") with a
# screenshot of that output.
compose_and_compare_shots() {
  local desktop=$1 layout=$2 shooter=$3
  if ! "$bin/orbiscape" compose -v >"$root/compose.log" 2>&1; then
    record "$desktop" "$layout" "-" "compose failed: $(grep -v '^ ' "$root/compose.log" | tail -1)"
    return
  fi
  "$convert" "$XDG_DATA_HOME/Orbiscape/current.bmp" -alpha off "$root/composite.png"
  sleep "$settle"
  local lines=() line ox=0 oy=0 i l t r b name
  local layout_line entry n=0
  layout_line=$(sed -n 's/^compose: Composing [0-9]*x[0-9]* for [0-9]* monitors\{0,1\}: //p' "$root/compose.log")
  for entry in ${layout_line//,/ }; do
    [[ $entry =~ ^([0-9]+)x([0-9]+)([+-][0-9]+)([+-][0-9]+)(:(.*))?$ ]] || continue
    l=$((BASH_REMATCH[3])) t=$((BASH_REMATCH[4]))
    lines+=("$n $l $t $((l + BASH_REMATCH[1])) $((t + BASH_REMATCH[2])) ${BASH_REMATCH[6]}")
    n=$((n + 1))
  done
  [ ${#lines[@]} -gt 0 ] || { record "$desktop" "$layout" "-" "no monitors in the composition's log"; return; }
  # The composite's corner: the bounds always hold the origin.
  for line in "${lines[@]}"; do
    read -r i l t r b name <<<"$line"
    ((l < ox)) && ox=$l
    ((t < oy)) && oy=$t
  done
  for line in "${lines[@]}"; do
    read -r i l t r b name <<<"$line"
    [ -n "$name" ] || name="monitor$i"
    "$shooter" "$name" "$root/$name.png" "$l" "$t" "$((r - l))" "$((b - t))"
    record "$desktop" "$layout" "$name $((r - l))x$((b - t))+$l+$t" \
      "$(differing "$root/$name.png" "$((r - l))" "$((b - t))" "$((l - ox))" "$((t - oy))")"
  done
}

shoot_sway() { grim -o "$1" "$2"; }

run_sway() {
  export XDG_SESSION_TYPE=wayland XDG_CURRENT_DESKTOP=sway
  chown nobody "$root" "$XDG_RUNTIME_DIR"
  cat >"$root/sway.conf" <<'EOF'
output HEADLESS-1 mode 1280x720 position 0 0
output HEADLESS-2 mode 1024x768 position 1280 0
EOF
  chmod 644 "$root/sway.conf"
  spawn sway setpriv --reuid=nobody --regid=nogroup --clear-groups env WLR_BACKENDS=headless WLR_HEADLESS_OUTPUTS=2 \
    WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 XDG_RUNTIME_DIR="$XDG_RUNTIME_DIR" sway -c "$root/sway.conf"
  for _ in $(seq 100); do
    SWAYSOCK=$(ls "$XDG_RUNTIME_DIR"/sway-ipc.*.sock 2>/dev/null | head -1)
    [ -n "$SWAYSOCK" ] && break
    sleep 0.1
  done
  export SWAYSOCK WAYLAND_DISPLAY=wayland-1
  sleep 2
  compose_and_compare_shots sway "1280x720 + 1024x768" shoot_sway
}

# Spectacle shoots the whole workspace at the largest output scale: an output
# is its logical area there, brought back to its own pixels (KWin enlarges a
# lower-scale output by repeating pixels, so sampling undoes it exactly).
declare -A kde_scale=()
shoot_spectacle() {
  [ -f "$root/full.png" ] || spectacle -b -n -f -o "$root/full.png" >/dev/null 2>&1
  local top=1 s own=${kde_scale[$1]:-1}
  for s in "${kde_scale[@]}"; do ((s > top)) && top=$s; done
  "$convert" "$root/full.png" -crop "$(($5 * top / own))x$(($6 * top / own))+$(($3 * top))+$(($4 * top))" +repage \
    -sample "$5x$6!" "$2"
}

run_kde_wayland() {
  export XDG_SESSION_TYPE=wayland XDG_CURRENT_DESKTOP=KDE KDE_FULL_SESSION=true
  # The packaged kwin_wayland carries file capabilities a container refuses.
  cp /usr/bin/kwin_wayland "$root/kwin_wayland"
  spawn kwin "$root/kwin_wayland" --virtual --output-count 2 --width 1280 --height 720 --socket orbiscape-kde
  export WAYLAND_DISPLAY=orbiscape-kde QT_QPA_PLATFORM=wayland
  dbus-update-activation-environment --all
  sleep 5
  # The virtual outputs share one size: the second at scale 2 makes the
  # layout's monitors of different (logical) sizes, 1280x720 beside 640x360.
  kscreen-doctor output.Virtual-0.position.0,0 output.Virtual-1.scale.2 output.Virtual-1.position.1280,0 \
    >"$root/kscreen.log" 2>&1
  kde_scale=([Virtual-0]=1 [Virtual-1]=2)
  spawn plasmashell plasmashell
  sleep 20
  compose_and_compare_shots "KDE Plasma Wayland" "1280x720 + 1280x720 at scale 2" shoot_spectacle
}

# GNOME takes screenshot areas in its logical pixels: in the logical layout
# mode each output's area there is named in gnome_logical.
declare -A gnome_logical=()
shoot_gnome() {
  local x=$3 y=$4 w=$5 h=$6
  [ -n "${gnome_logical[$1]:-}" ] && read -r x y w h <<<"${gnome_logical[$1]}"
  gdbus call --session --dest org.gnome.Shell.Screenshot --object-path /org/gnome/Shell/Screenshot \
    --method org.gnome.Shell.Screenshot.ScreenshotArea "$x" "$y" "$w" "$h" false "$2" >/dev/null
}

mutter_state() {
  gdbus call --session --dest org.gnome.Mutter.DisplayConfig --object-path /org/gnome/Mutter/DisplayConfig \
    --method org.gnome.Mutter.DisplayConfig.GetCurrentState
}

start_gnome() {
  export XDG_SESSION_TYPE=wayland XDG_CURRENT_DESKTOP=GNOME
  # The shell's background code stops without a (second, private) system bus.
  dbus-daemon --session --fork --print-address=1 --print-pid=1 >"$root/system-bus" || return 1
  export DBUS_SYSTEM_BUS_ADDRESS=$(sed -n 1p "$root/system-bus")
  pids+=("$(sed -n 2p "$root/system-bus")")
  # Screenshots are allowed in unsafe mode; the start-up overview would cover the picture.
  local ext=$XDG_DATA_HOME/gnome-shell/extensions/orbiscape-check@orbiscape.org
  mkdir -p "$ext"
  cat >"$ext/metadata.json" <<'EOF'
{ "uuid": "orbiscape-check@orbiscape.org", "name": "check", "description": "check", "shell-version": ["43"] }
EOF
  cat >"$ext/extension.js" <<'EOF'
const Main = imports.ui.main;
function init() {}
function enable() {
  // No banner (such as the one saying unsafe mode is on) over the picture.
  Main.messageTray.bannerBlocked = true;
  global.context.unsafe_mode = true;
  Main.layoutManager.connect('startup-complete', () => Main.overview.hide());
}
function disable() {}
EOF
  gsettings set org.gnome.shell enabled-extensions "['orbiscape-check@orbiscape.org']"
  gsettings set org.gnome.shell disable-user-extensions false
  gsettings set org.gnome.desktop.interface enable-animations false
  [ "${1:-}" = fractional ] && gsettings set org.gnome.mutter experimental-features "['scale-monitor-framebuffer']"
  spawn gnome-shell gnome-shell --headless --wayland --no-x11 --wayland-display orbiscape-gnome \
    --virtual-monitor "${2:-1280x720}" --virtual-monitor 1024x768
  export WAYLAND_DISPLAY=orbiscape-gnome
  sleep 15
}

run_gnome() {
  start_gnome
  compose_and_compare_shots GNOME "1280x720 + 1024x768" shoot_gnome
}

# Scales 2 and 1 (logical layout mode): the first monitor 2560x1440 at 2.
run_gnome_fractional() {
  start_gnome fractional 2560x1440
  local state serial connectors modes
  state=$(mutter_state)
  serial=$(grep -o '^(uint32 [0-9]*' <<<"$state" | grep -o '[0-9]*$')
  mapfile -t connectors < <(grep -o "(('[^']*'" <<<"$state" | sed "s/^(('//; s/'$//")
  mapfile -t modes < <(grep -o "('[^']*', [0-9]*, [0-9]*, [0-9.]*, [0-9.]*, \[[^]]*\], {[^}]*'is-current': <true>" \
    <<<"$state" | sed "s/^('\([^']*\)'.*/\1/")
  if [ ${#connectors[@]} -ne 2 ] || [ ${#modes[@]} -ne 2 ]; then
    record GNOME "fractional 2/1" "-" "could not read mutter's monitors"
    return
  fi
  gdbus call --session --dest org.gnome.Mutter.DisplayConfig --object-path /org/gnome/Mutter/DisplayConfig \
    --method org.gnome.Mutter.DisplayConfig.ApplyMonitorsConfig "$serial" 1 \
    "[(0, 0, 2.0, uint32 0, true, [('${connectors[0]}', '${modes[0]}', @a{sv} {})]), (1280, 0, 1.0, uint32 0, false, [('${connectors[1]}', '${modes[1]}', @a{sv} {})])]" \
    "{'layout-mode': <uint32 1>}" >"$root/apply.log" 2>&1 ||
    { record GNOME "fractional 2/1" "-" "ApplyMonitorsConfig failed: $(tail -1 "$root/apply.log")"; return; }
  gnome_logical[${connectors[0]}]="0 0 1280 720"
  gnome_logical[${connectors[1]}]="1280 0 1024 768"
  sleep 3
  compose_and_compare_shots GNOME "fractional 2560x1440@2 + 1024x768@1" shoot_gnome
  gnome_logical=()
}

install_desktops || { echo "check-desktops: could not install the desktops" >&2; exit 1; }
trap 'stop_all' EXIT
for d in "${wanted[@]}"; do
  new_session || { record "$d" "-" "-" "no session bus"; continue; }
  case $d in
    gnome) run_gnome ;;
    gnome-fractional) run_gnome_fractional ;;
    kde-x11) run_kde_x11 ;;
    kde-wayland) run_kde_wayland ;;
    xfce) run_xfce ;;
    mate) run_mate ;;
    cinnamon) run_cinnamon ;;
    sway) run_sway ;;
    *) record "$d" "-" "-" "unknown desktop" ;;
  esac
  end_session
done

printf '%-20s %-38s %-28s %s\n' desktop layout monitor "differing pixels"
for r in "${results[@]}"; do
  IFS='|' read -r desktop layout monitor count <<<"$r"
  printf '%-20s %-38s %-28s %s\n' "$desktop" "$layout" "$monitor" "$count"
done
exit $failed
