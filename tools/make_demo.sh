#!/bin/sh
# Builds a complete demo FidoNet point system for Tumek/UNX in DIR:
#
#   DIR/tumek.cfg          the reader's configuration (every keyword explained)
#   DIR/areas.bbs          area list shared with the tosser
#   DIR/tumek.tpl          message template
#   DIR/tumek.hlp          help file, compiled from examples/tumek.hlp.src
#   DIR/mail/*/            *.msg areas: netmail, three echoes, a local area
#   DIR/mail/world.*       a JAM area of mail in several character sets
#   DIR/fidoconfig         a fidoconfig area file: a local area in a Squish base
#   DIR/hudson/            Hudson message base (only when a tool to write it exists)
#   DIR/crashmail.prefs    tosser configuration that filled the *.msg areas
#   DIR/ftn/               tosser work directories and log
#
# The mail is generated here (tools/demo_packets.cpp writes type 2+ packets),
# tossed into the areas by crashmail and reply-linked by tools/demo_link.cpp,
# as on a real system.
#
# Usage: tools/make_demo.sh DIR TUMEK_BINARY
# Environment: DEMO_NOW (seconds since 1970 of the newest message, default
# now), MAKE_DEMO_HUDSON (path of the Hudson base writer), CXX.
# Rerunning replaces DIR completely. All paths inside DIR are relative to it,
# so the reader has to be started from DIR: cd DIR && tumek -ctumek.cfg
set -eu

die() { echo "make_demo: $*" >&2; exit 1; }
note() { echo "make_demo: $*"; }

[ $# -eq 2 ] || die "usage: $0 DIR TUMEK_BINARY"
DIR=$1
TUMEK=$2

SRC=$(cd "$(dirname "$0")/.." && pwd)
case $TUMEK in /*) ;; *) TUMEK=$(pwd)/$TUMEK ;; esac
[ -x "$TUMEK" ] || die "no tumek binary at $TUMEK (build it first: make release)"
command -v crashmail >/dev/null 2>&1 || die "crashmail is not installed (make deps installs it)"
CXX=${CXX:-c++}

# The demo system is the one of the sample configuration: its name and
# addresses feed the mail generator, the tosser and areas.bbs. The sample
# leaves the origin for the user to set; the demo has its own.
EXAMPLE_CFG=$SRC/examples/tumek.cfg
[ -f "$EXAMPLE_CFG" ] || die "missing $EXAMPLE_CFG"
cfg_value() { sed -n "s/^$1[ 	]*\([^;]*\).*/\1/p" "$EXAMPLE_CFG" | sed -n "${2:-1}p" | sed 's/[ 	]*$//'; }
USER_NAME=$(cfg_value Name | sed 's/^"\([^"]*\)".*/\1/')
OWN_ADDR=$(cfg_value Address 1)
AKA_ADDR=$(cfg_value Address 2)
ORIGIN="Tumek Demo Point - a sample system"
[ -n "$USER_NAME" ] && [ -n "$OWN_ADDR" ] && [ -n "$AKA_ADDR" ] ||
  die "examples/tumek.cfg lacks a Name or two Address lines"
UPLINK=2:999/1
MARKER=.tumek-demo
# One "now" for every generator, so the *.msg areas and the Hudson base
# end at the same moment.
DEMO_NOW=${DEMO_NOW:-$(date +%s)}
export DEMO_NOW

# ---------------------------------------------------------------- a fresh DIR
# Only a directory that this script made (it holds the marker) or an empty
# one is ever removed; anything else is left alone.
if [ -e "$DIR" ]; then
  if [ -f "$DIR/$MARKER" ]; then
    rm -rf "$DIR"
  elif [ -d "$DIR" ] && [ -z "$(ls -A "$DIR")" ]; then
    rmdir "$DIR"
  else
    die "$DIR exists and was not made by this script; not touching it"
  fi
fi
mkdir -p "$DIR"
DIR=$(cd "$DIR" && pwd)
echo "Tumek/UNX demo system; tools/make_demo.sh replaces this directory." > "$DIR/$MARKER"
mkdir -p "$DIR/mail" "$DIR/ftn/inbound" "$DIR/ftn/outbound" "$DIR/ftn/temp" "$DIR/ftn/packets" "$DIR/.build"

# ---------------------------------------------------------------- the mail
# The build tree has the demo programs when CMake builds tools/; otherwise
# (or when one is older than its source) they are compiled here.
demo_program() {
  prebuilt="$(dirname "$TUMEK")/../tools/$1"
  if [ -x "$prebuilt" ] && [ ! "$SRC/tools/$1.cpp" -nt "$prebuilt" ]; then
    echo "$prebuilt"
    return
  fi
  note "building $1" >&2
  "$CXX" -std=c++20 -O1 -o "$DIR/.build/$1" "$SRC/tools/$1.cpp" || die "cannot compile tools/$1.cpp"
  echo "$DIR/.build/$1"
}
GENERATOR=$(demo_program demo_packets)
LINKER=$(demo_program demo_link)

note "writing packets"
"$GENERATOR" "$DIR/ftn/inbound" "$DEMO_NOW" "$USER_NAME" "$OWN_ADDR" "$UPLINK" \
  > "$DIR/.build/expected" || die "the mail generator failed"

# The tosser's configuration. Paths are relative: crashmail runs in DIR.
cat > "$DIR/crashmail.prefs" <<EOF
; crashmail configuration of the Tumek/UNX demo system.
; It tosses the generated packets in ftn/inbound into the *.msg areas
; below; tumek.cfg lists the same directories. Run it from this directory:
;   crashmail SETTINGS crashmail.prefs TOSSDIR ftn/inbound NOSECURITY
; and, after writing echomail in a *.msg area in the reader, export it with
;   crashmail SETTINGS crashmail.prefs SCANLIST echotoss.log
; (crashmail cannot read JAM bases on 64-bit machines, so mail written in
; DEMO.WORLD is not exported).

SYSOP "$USER_NAME"
LOGFILE "ftn/crashmail.log"
LOGLEVEL 3
DUPEFILE "ftn/crashmail.dupes" 5000
DUPEMODE BAD
LOOPMODE LOG
DEFAULTZONE 2
INBOUND "ftn/inbound"
OUTBOUND "ftn/outbound"
TEMPDIR "ftn/temp"
CREATEPKTDIR "ftn/temp"
PACKETDIR "ftn/packets"
STATSFILE "ftn/crashmail.stats"

; Keep SEEN-BY lines in the message base, and import netmail that is not
; for this system instead of routing it (the demo has no mailer).
IMPORTSEENBY
NOROUTE

AKA $OWN_ADDR.0
DOMAIN "fidonet"
AKA $AKA_ADDR.0
DOMAIN "demonet"

; The uplink: the hub that the echoes come from.
NODE $UPLINK.0 "" ""

NETMAIL "NETMAIL" $OWN_ADDR.0 MSG "mail/netmail"
AREA "BAD" $OWN_ADDR.0 MSG "mail/bad"
AREA "DEMO.CHAT" $OWN_ADDR.0 MSG "mail/chat"
EXPORT %$UPLINK.0
DESCRIPTION "General chat"
AREA "DEMO.UNIX" $OWN_ADDR.0 MSG "mail/unix"
EXPORT %$UPLINK.0
DESCRIPTION "Unix and Linux help"
AREA "DEMO.RETRO" $OWN_ADDR.0 MSG "mail/retro"
EXPORT %$UPLINK.0
DESCRIPTION "Retro computing"
; The local area is tossed like an echo without links, so the demo notes
; arrive the same way as the rest of the mail.
AREA "DEMO.LOCAL" $OWN_ADDR.0 MSG "mail/local"
; Mail in many character sets, kept in a JAM base.
AREA "DEMO.WORLD" $OWN_ADDR.0 JAM "mail/world"
DESCRIPTION "Mail from around the world"
EOF

note "tossing with crashmail"
(cd "$DIR" && crashmail SETTINGS crashmail.prefs TOSSDIR ftn/inbound NOSECURITY) > "$DIR/ftn/toss.out" 2>&1 ||
  die "crashmail failed; see $DIR/ftn/toss.out"

# Every generated message must have arrived in its area, and none in BAD.
area_dir() {
  case $1 in
    NETMAIL) echo netmail ;; DEMO.CHAT) echo chat ;; DEMO.UNIX) echo unix ;;
    DEMO.RETRO) echo retro ;; DEMO.LOCAL) echo local ;; *) echo unknown ;;
  esac
}
count_msgs() { [ -d "$1" ] && find "$1" -maxdepth 1 -name '*.msg' | wc -l || echo 0; }
# A JAM base keeps one index record of 8 bytes per message.
count_jam() { [ -f "$1.jdx" ] && echo $(($(stat -c %s "$1.jdx") / 8)) || echo 0; }
total=0
while read -r tag expected; do
  if [ "$tag" = DEMO.WORLD ]; then
    got=$(count_jam "$DIR/mail/world")
  else
    got=$(count_msgs "$DIR/mail/$(area_dir "$tag")")
  fi
  [ "$got" -eq "$expected" ] || die "$tag holds $got messages, $expected were sent; see $DIR/ftn/toss.out"
  total=$((total + got))
done < "$DIR/.build/expected"
[ "$(count_msgs "$DIR/mail/bad")" -eq 0 ] || die "crashmail put messages into BAD; see $DIR/ftn/crashmail.log"
note "tossed $total messages"

# The tosser leaves the reply links of *.msg headers empty; a reply linker
# fills them from the MSGID and REPLY lines, so the reader can follow threads.
(cd "$DIR" && "$LINKER" mail/netmail mail/chat mail/unix mail/retro mail/local) > "$DIR/.build/links" ||
  die "linking replies failed"
while read -r area links; do
  case $area in mail/chat | mail/unix | mail/retro)
    [ "$links" -gt 0 ] || die "no replies linked in $area" ;;
  esac
done < "$DIR/.build/links"
note "linked $(awk '{ n += $2 } END { print n }' "$DIR/.build/links") replies"

# ---------------------------------------------------------------- Hudson base
# HUDSON HOOK: the Hudson message base is written by a separate tool,
# make_demo_hudson, called as `make_demo_hudson HUDSON_DIR USER_NAME ADDRESS`
# (DEMO_NOW in the environment); it creates the base files in HUDSON_DIR with
# messages on boards 1 and 2. It is
# looked for in the build tree next to the tumek binary and in tools/. Without
# it the configuration simply has no Quick areas.
HUDSON_TOOL=
for candidate in "${MAKE_DEMO_HUDSON:-}" "$(dirname "$TUMEK")/../tools/make_demo_hudson" \
  "$SRC/tools/make_demo_hudson"; do
  if [ -n "$candidate" ] && [ -f "$candidate" ] && [ -x "$candidate" ]; then
    HUDSON_TOOL=$(cd "$(dirname "$candidate")" && pwd)/$(basename "$candidate")
    break
  fi
done
HUDSON_LINES=
if [ -n "$HUDSON_TOOL" ]; then
  mkdir -p "$DIR/hudson"
  if "$HUDSON_TOOL" "$DIR/hudson" "$USER_NAME" "$OWN_ADDR" > "$DIR/.build/hudson.out" 2>&1; then
    HUDSON_LINES=yes
    note "Hudson base written by $HUDSON_TOOL"
  else
    note "warning: $HUDSON_TOOL failed ($(tail -n 1 "$DIR/.build/hudson.out")); the demo has no Hudson areas"
    rm -rf "$DIR/hudson"
  fi
else
  note "no make_demo_hudson tool found; the demo has no Hudson areas"
fi

# ---------------------------------------------------------------- help file
# The source goes along so the help can be edited and compiled again. Names
# are relative: an argument beginning with "/" would be read as an option.
cp "$SRC/examples/tumek.hlp.src" "$DIR/tumek.hlp.src"
(cd "$DIR" && "$TUMEK" -hc tumek.hlp.src tumek.hlp) > "$DIR/.build/helpcmp.out" 2>&1 || true
if [ ! -s "$DIR/tumek.hlp" ]; then
  note "warning: tumek -hc did not compile the help file; Alt-H will show nothing"
fi

# ---------------------------------------------------------------- nodelist
# A small nodelist of the demo's own nets, written here so that the demo
# needs nothing from outside the repository: the systems of the people who
# write the demo mail, and this point's boss node. The program compiles it
# into the Version 7 files the configuration names.
own_zone=${OWN_ADDR%%:*}; own_rest=${OWN_ADDR#*:}; own_net=${own_rest%%/*}; own_node=${own_rest#*/}
own_node=${own_node%%[.@]*}
NODELIST_SRC=$DIR/.build/NODELIST.001
{
  echo ";A Nodelist of the Tumek/UNX demo system, made by tools/make_demo.sh"
  echo ";A"
  echo "Zone,1,Demo_Zone_One,Springfield,Ada_Zonecoord,-Unpublished-,300,CM"
  echo "Host,234,Harbour_Net,Springfield,Ben_Host,-Unpublished-,300,CM"
  echo ",5,Midnight_Modem,Springfield,Tom_Baxter,-Unpublished-,33600,CM,XA"
  echo "Zone,$own_zone,Demo_Zone,Old_Town,Zed_Coordinator,-Unpublished-,300,CM"
  echo "Host,997,Valley_Net,Grunwald,Vera_Host,-Unpublished-,300,CM"
  echo ",3,Byte_Barn,Valencia,Carlos_Ibanez,-Unpublished-,33600,CM,XA"
  echo ",18,Grunwald_Mailbox,Grunwald,Jurgen_Weiss,-Unpublished-,33600,CM,XA"
  echo "Host,998,Northern_Net,Turku,Nils_Host,-Unpublished-,300,CM"
  echo ",7,Rusty_Floppy_BBS,Gdansk,Pete_Kowalski,-Unpublished-,33600,CM,XA"
  echo ",30,Northwind_Point,Turku,Mikko_Hamalainen,-Unpublished-,33600,CM,XA"
  echo "Host,$own_net,Demo_Net,Old_Town,Hal_Host,-Unpublished-,300,CM"
  echo ",1,Demo_Hub,Old_Town,Hal_Host,-Unpublished-,33600,CM,XA"
  echo ",12,Lakeside_Node,Lakeside,Sarah_Jennings,-Unpublished-,33600,CM,XA"
  echo ",33,Kettle_and_Keyboard,Old_Town,Anna_Novak,-Unpublished-,33600,CM,XA"
  echo ",45,The_Quiet_Harbour_BBS,Harbourside,Martin_Holub,-Unpublished-,33600,CM,XA"
  echo ",61,Old_Mill_Systems,Millbrook,Lena_Vogt,-Unpublished-,33600,CM,XA"
  echo ",70,Pixel_Pub_BBS,Old_Town,Ruth_Okafor,-Unpublished-,33600,CM,XA"
  echo ",$own_node,Demo_Board,Old_Town,$(echo "$USER_NAME" | tr ' ' '_'),-Unpublished-,300,CM"
} | sed 's/$/\r/' > "$NODELIST_SRC"
printf '\032' >> "$NODELIST_SRC"
(cd "$DIR" && "$TUMEK" -nc "$NODELIST_SRC" nodelist) > "$DIR/.build/nodelist.out" 2>&1 ||
  note "warning: tumek -nc did not compile the nodelist; names will not be looked up"

# ---------------------------------------------------------------- template
cat > "$DIR/tumek.tpl" <<'EOF'
; Message template of the Tumek/UNX demo system.
; A line starting with @ and a letter is used only for some messages:
;   @n new messages and all replies    @q replies that quote
;   @a replies in another area         @f forwards    @r redirects
;   @m marks where the existing text (the quote) goes
; Other lines are always used. %xyz tokens are filled in: %tfn the first
; name of the addressee, %ofn the author of the answered message, %tam its
; date, %oeh its area, %fna/%fad your name and address, %ufn your first name.
@nHello %tfn!
@n
@q %ofn wrote on %tam:
@a * Answering a message in %oeh
@f * Forwarded by %fna (%fad)
@r * Redirected by %fna (%fad)
@m
@n
@nRegards,
@n%ufn
EOF

# ---------------------------------------------------------------- areas.bbs
cat > "$DIR/areas.bbs" <<EOF
; Echo areas of the demo system, in the areas.bbs format that tossers and
; readers share. The first line with "!" gives the origin text (before the
; last "!") and the sysop's name. Area lines: directory, tag, and optionally
; -P with the address to use in that area.
$ORIGIN! $USER_NAME
mail/chat   DEMO.CHAT
mail/unix   DEMO.UNIX
mail/retro  DEMO.RETRO
EOF

# A fidoconfig file, as tossers that keep Squish bases have them: one local
# area, whose base mail/notes.sqd is made by the first message written.
cat > "$DIR/fidoconfig" <<EOF
# fidoconfig of the Tumek/UNX demo system: read by "AreaFile Fidoconfig".
Address $OWN_ADDR
LocalArea DEMO.NOTES mail/notes -b Squish -d "Notes in a Squish base"
EOF

# ---------------------------------------------------------------- tumek.cfg
# The sample configuration is the demo's configuration, with the lines it
# leaves for the user switched on: the origin, template, help file, area
# file and nodelist, and the Hudson lines when there is a Hudson base.
{
  echo "; Configuration of the Tumek/UNX demo system, made by tools/make_demo.sh"
  echo "; from examples/tumek.cfg."
  echo ";"
  if [ -n "$HUDSON_LINES" ]; then
    sed -e 's/^;QuickBBS /QuickBBS /' -e 's/^;Quick /Quick /' "$EXAMPLE_CFG"
  else
    cat "$EXAMPLE_CFG"
  fi
} | sed -e "s|^;Origin .*|Origin      $ORIGIN|" -e 's/^;Template /Template /' -e 's/^;HelpFile /HelpFile /' \
        -e 's/^;AreaFile /AreaFile /' \
        -e 's|^;NodePath .*|NodePath   nodelist|' -e 's/^;Nodelist /Nodelist /' \
        -e 's|^;Userlist .*|Userlist   nodelist/fidouser.lst|' > "$DIR/tumek.cfg"

# ---------------------------------------------------------------- check
expected_areas=7
[ -n "$HUDSON_LINES" ] && expected_areas=9
report=$(cd "$DIR" && "$TUMEK" -ctumek.cfg -I 2>&1 < /dev/null || true)
found=$(printf '%s\n' "$report" | sed -n 's/^Areas *: *\([0-9][0-9]*\) areas found.*/\1/p')
if [ -z "$found" ]; then
  note "warning: '$TUMEK -ctumek.cfg -I' printed no area count; could not check the areas"
elif [ "$found" -ne "$expected_areas" ]; then
  printf '%s\n' "$report" >&2
  die "tumek found $found areas, expected $expected_areas"
else
  note "tumek -I lists $found areas"
fi
note "demo ready in $DIR (start it there: tumek -ctumek.cfg)"
