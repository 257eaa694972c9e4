#!/bin/sh
# Lets this machine run the 32-bit (i686) Windows program under Wine, as far
# as it can (run as root; idempotent):
#   - when the kernel runs 32-bit x86 programs by itself: only wine32:i386;
#   - otherwise qemu-user from bookworm-backports (bookworm's own 7.2 cannot
#     start Wine's 32-bit loader), binfmt_misc mounted and an i386 entry
#     registered with qemu-i386 as interpreter, in place of any older one;
#   - then wine32:i386, installed only once 32-bit programs run: with no
#     working i386 interpreter `wine` would fail for 64-bit programs too.
# Exit 0 when 32-bit programs run at the end, 3 when they cannot (the reason
# is printed); callers go on with the 64-bit suite either way.
#   setup-i386.sh --check   changes nothing (no root needed): exit 0 when
#                           Wine can run 32-bit programs here, 3 otherwise
#                           (and always when QVUD_NO_I386 is set)
set -eu

binfmt=/proc/sys/fs/binfmt_misc
wine32_loader=/usr/lib/wine/wine

tiny=$(mktemp /tmp/qvud-i386-XXXXXX)
trap 'rm -f "$tiny"' EXIT
# The smallest 32-bit x86 Linux program: one ELF header, one program header,
# and `mov eax,1; xor ebx,ebx; int 0x80` (exit 0).
printf '\177\105\114\106\001\001\001\000\000\000\000\000\000\000\000\000\002\000\003\000\001\000\000\000\124\200\004\010\064\000\000\000\000\000\000\000\000\000\000\000\064\000\040\000\001\000\000\000\000\000\000\000\001\000\000\000\000\000\000\000\000\200\004\010\000\200\004\010\135\000\000\000\135\000\000\000\005\000\000\000\000\020\000\000\270\001\000\000\000\061\333\315\200' > "$tiny"
chmod +x "$tiny"

runs32() { "$tiny" >/dev/null 2>&1; }

# Wine's 32-bit loader starts (it is there, and 32-bit programs run).
wine32_runs() { [ -x "$wine32_loader" ] && "$wine32_loader" --version >/dev/null 2>&1; }

if [ "${1:-}" = "--check" ]; then
    if [ -n "${QVUD_NO_I386:-}" ]; then
        echo "32-bit programs are turned off here (QVUD_NO_I386 is set)"
        exit 3
    fi
    if ! runs32; then
        echo "32-bit x86 programs do not run on this machine (no i386 entry in $binfmt; run scripts/setup-i386.sh as root)"
        exit 3
    fi
    if ! wine32_runs; then
        echo "Wine cannot start 32-bit programs ($wine32_loader missing or failing: wine32:i386 not installed, or qemu-user older than 10)"
        exit 3
    fi
    exit 0
fi

fail() {
    echo "setup-i386: $1; the i686 program cannot run here (the x86_64 suite still runs)" >&2
    exit 3
}

wine32_installed() {
    dpkg-query -W -f='${Status}' wine32:i386 2>/dev/null | grep -q "install ok installed"
}

# wine32:i386 needs the i386 architecture and its package lists.
add_i386_architecture() {
    if ! dpkg --print-foreign-architectures | grep -qx i386; then
        dpkg --add-architecture i386
        apt-get update -qq
    fi
}

install_wine32() {
    if ! wine32_installed; then
        add_i386_architecture
        apt-cache policy wine32:i386 2>/dev/null | grep -q 'Candidate: [^(]' || apt-get update -qq
        echo "setup-i386: installing wine32:i386"
        DEBIAN_FRONTEND=noninteractive apt-get install -y -qq wine32:i386 >/dev/null ||
            fail "apt-get could not install wine32:i386"
    fi
}

# The upstream major version of the installed qemu-user ("1:10.0.2+ds-..." -> 10).
qemu_major() {
    dpkg-query -W -f='${Version}' qemu-user 2>/dev/null | sed -n 's/^\([0-9]*:\)\{0,1\}\([0-9]*\)\..*/\2/p'
}

# The enabled or disabled binfmt_misc entries, whatever their names, that
# claim 32-bit x86 ELF programs.
i386_entries() {
    [ -d $binfmt ] || return 0
    for entry in $binfmt/*; do
        case ${entry##*/} in register|status) continue ;; esac
        grep -q '^magic 7f454c4601010100000000000000000002000300' "$entry" 2>/dev/null && echo "$entry"
    done
    return 0
}

if runs32; then
    # Entries registered elsewhere act even where binfmt_misc is not mounted:
    # look at them before taking the kernel to run 32-bit code itself.
    [ -e $binfmt/register ] || mount -t binfmt_misc binfmt_misc $binfmt 2>/dev/null || true
    entries=$(i386_entries)
    if [ -z "$entries" ]; then
        # No interpreter claims them: the kernel runs them itself.
        install_wine32
        echo "setup-i386: the kernel runs 32-bit programs itself; wine32 installed"
        exit 0
    fi
    major=$(qemu_major)
    ours=yes
    for entry in $entries; do
        grep -q '^interpreter /usr/bin/qemu-i386$' "$entry" || ours=no
    done
    if [ $ours = yes ] && [ "${major:-0}" -ge 10 ]; then
        install_wine32
        exit 0
    fi
fi

if [ ! -e /etc/apt/sources.list.d/bookworm-backports.sources ] &&
   ! grep -rqs 'bookworm-backports' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    cat > /etc/apt/sources.list.d/bookworm-backports.sources <<SRC
Types: deb
URIs: http://deb.debian.org/debian
Suites: bookworm-backports
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
fi

major=$(qemu_major)
if [ -z "$major" ] || [ "$major" -lt 10 ] || [ ! -x /usr/bin/qemu-i386 ]; then
    echo "setup-i386: installing qemu-user from bookworm-backports"
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq -t bookworm-backports qemu-user >/dev/null ||
        fail "apt-get could not install qemu-user from bookworm-backports"
fi
[ -x /usr/bin/qemu-i386 ] || fail "/usr/bin/qemu-i386 is missing after installing qemu-user"
major=$(qemu_major)
[ "${major:-0}" -ge 10 ] || fail "qemu-user ${major:-?}.x is installed, and only 10 or later starts Wine's 32-bit loader"

if [ ! -e $binfmt/register ]; then
    mount -t binfmt_misc binfmt_misc $binfmt 2>/dev/null ||
        fail "binfmt_misc cannot be mounted on $binfmt (no CAP_SYS_ADMIN, or the kernel lacks it)"
fi
# Any older i386 entry (another interpreter, or qemu 7.2's) gives way to ours.
for entry in $(i386_entries); do
    echo -1 > "$entry" 2>/dev/null || fail "the older i386 entry $entry cannot be removed"
done
magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
mask='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
# Flag F: the interpreter is opened now, so it works inside other mount namespaces too.
printf ':qemu-i386:M::%s:%s:/usr/bin/qemu-i386:F\n' "$magic" "$mask" > $binfmt/register 2>/dev/null ||
    fail "the kernel refused to register an i386 entry in $binfmt"
runs32 || fail "32-bit programs still do not run with qemu-i386 registered"

install_wine32
wine32_runs || fail "Wine's 32-bit loader ($wine32_loader) does not start"
echo "setup-i386: 32-bit programs run (qemu-i386 $(qemu_major).x), wine32 installed"
