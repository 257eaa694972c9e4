#!/bin/sh
# Lets this machine run the 32-bit (i686) Windows program under Wine, as far
# as it can (run as root; idempotent):
#   - nothing, when the kernel already runs 32-bit x86 programs;
#   - otherwise qemu-user from bookworm-backports (bookworm's own 7.2 cannot
#     start Wine's 32-bit loader), binfmt_misc mounted and an i386 entry
#     registered with qemu-i386 as interpreter;
#   - then wine32:i386, installed only once 32-bit programs run: with no
#     working i386 interpreter it would break `wine` for 64-bit programs too.
# Exit 0 when 32-bit programs run at the end, 3 when they cannot (the reason
# is printed); callers go on with the 64-bit suite either way.
set -eu

tiny=$(mktemp /tmp/qvud-i386-XXXXXX)
trap 'rm -f "$tiny"' EXIT
# The smallest 32-bit x86 Linux program: one ELF header, one program header,
# and `mov eax,1; xor ebx,ebx; int 0x80` (exit 0).
python3 - "$tiny" <<'PY'
import struct, sys
code = bytes([0xB8, 1, 0, 0, 0, 0x31, 0xDB, 0xCD, 0x80])
base = 0x08048000
hdr = 52 + 32
elf = b"\x7fELF" + bytes([1, 1, 1, 0]) + bytes(8)
elf += struct.pack("<HHIIIIIHHHHHH", 2, 3, 1, base + hdr, 52, 0, 0, 52, 32, 1, 0, 0, 0)
ph = struct.pack("<IIIIIIII", 1, 0, base, base, hdr + len(code), hdr + len(code), 5, 0x1000)
open(sys.argv[1], "wb").write(elf + ph + code)
PY
chmod +x "$tiny"

runs32() { "$tiny" >/dev/null 2>&1; }

wine32_installed() {
    dpkg-query -W -f='${Status}' wine32:i386 2>/dev/null | grep -q "install ok installed"
}

install_wine32() {
    if ! wine32_installed; then
        echo "setup-i386: installing wine32:i386"
        DEBIAN_FRONTEND=noninteractive apt-get install -y -qq wine32:i386 >/dev/null
    fi
}

qemu_major() {
    dpkg-query -W -f='${Version}' qemu-user 2>/dev/null | sed -n 's/^[0-9]*:\{0,1\}\([0-9]*\)\..*/\1/p'
}

# The i386 entry of binfmt_misc, when there is one.
i386_entry() {
    for entry in /proc/sys/fs/binfmt_misc/qemu-i386 /proc/sys/fs/binfmt_misc/i386; do
        if [ -e "$entry" ]; then echo "$entry"; return 0; fi
    done
    return 0
}

entry=$(i386_entry)
if runs32; then
    major=$(qemu_major)
    if [ -z "$entry" ] || { grep -q '^interpreter /usr/bin/qemu-i386$' "$entry" && [ "${major:-0}" -ge 10 ]; }; then
        # The kernel runs them itself, or our entry is already in place.
        install_wine32
        exit 0
    fi
fi

dpkg --print-foreign-architectures | grep -qx i386 || dpkg --add-architecture i386

if [ ! -e /etc/apt/sources.list.d/bookworm-backports.sources ]; then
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
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq -t bookworm-backports qemu-user >/dev/null
else
    # wine32:i386 needs the i386 package lists.
    apt-cache policy wine32:i386 2>/dev/null | grep -q Candidate: || apt-get update -qq
fi
if [ ! -x /usr/bin/qemu-i386 ]; then
    echo "setup-i386: /usr/bin/qemu-i386 is missing after installing qemu-user; 32-bit programs cannot run here" >&2
    exit 3
fi

fail() {
    echo "setup-i386: $1; the i686 program cannot run here (the x86_64 suite still runs)" >&2
    exit 3
}

binfmt=/proc/sys/fs/binfmt_misc
if [ ! -e $binfmt/register ]; then
    mount -t binfmt_misc binfmt_misc $binfmt 2>/dev/null ||
        fail "binfmt_misc cannot be mounted on $binfmt (no CAP_SYS_ADMIN, or the kernel lacks it)"
fi
# An older i386 entry (another interpreter, or qemu 7.2's) gives way to ours.
for entry in $binfmt/qemu-i386 $binfmt/i386; do
    if [ -e "$entry" ]; then
        echo -1 > "$entry" 2>/dev/null || fail "the old entry $entry cannot be removed"
    fi
done
magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
mask='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
# Flag F: the interpreter is opened now, so it works inside other mount namespaces too.
printf ':qemu-i386:M::%s:%s:/usr/bin/qemu-i386:F\n' "$magic" "$mask" > $binfmt/register 2>/dev/null ||
    fail "the kernel refused to register an i386 entry in $binfmt"
runs32 || fail "32-bit programs still do not run with qemu-i386 registered"

install_wine32
echo "setup-i386: 32-bit programs run (qemu-i386 $(qemu_major).x), wine32 installed"
