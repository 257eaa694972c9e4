#!/usr/bin/env python3
"""Prints the table of scripts/bench.sh from its log: both sides of each case,
their minimum and median, the ratios (ours / theirs) and the targets."""
import re
import sys

results = {}
sizes = []
parts = {}
netcalls = {}
machine = ""
cases = None  # None: a log of every case
for line in open(sys.argv[1], encoding="utf-8", errors="replace"):
    m = re.match(r"RESULT (\S+) (\S+) reps=(\d+) min=([\d.]+) median=([\d.]+) (\S+)", line)
    if m:
        results[(m[1], m[2])] = (int(m[3]), float(m[4]), float(m[5]), m[6])
    elif line.startswith("RESULT startup_parts "):
        name, ms = line.split()[2:4]
        parts.setdefault(name, []).append(float(ms))
    elif line.startswith("SIZE "):
        sizes.append(line.split()[1:])
    elif line.startswith("NETCALLS "):
        name, *pairs = line.split()[1:]
        netcalls[name] = dict(pair.split("=", 1) for pair in pairs)
    elif line.startswith("machine:"):
        machine = line.strip()
    elif line.startswith("cases:"):
        cases = set(line.split()[1:])

SYSTEM_DLLS = {"kernel32.dll", "user32.dll", "gdi32.dll", "advapi32.dll", "comctl32.dll", "shell32.dll",
               "winspool.drv", "msvcrt.dll"}

print()
print(machine)
print(f"{'case':<18} {'ours':<29} {'theirs':<30} {'reps':>4} {'ours min':>11} {'ours med':>11} "
      f"{'theirs min':>11} {'theirs med':>11} {'ratio min':>9} {'ratio med':>9}  target")
failed = []


def row(case, ours, theirs, target=None):
    a, b = results.get((case, ours)), results.get((case, theirs))
    if not a or not b:
        print(f"{case:<18} {ours:<29} {theirs:<30} (missing)")
        failed.append(f"{case} {theirs} missing")
        return
    rmin = a[1] / b[1] if b[1] else float("inf")
    rmed = a[2] / b[2] if b[2] else float("inf")
    verdict = ""
    if target is not None:
        ok = rmed <= target
        verdict = f"<= {target:g}: {'met' if ok else 'MISSED'}"
        if not ok:
            failed.append(f"{case} {ours}/{theirs} = {rmed:.2f}")
    print(f"{case:<18} {ours:<29} {theirs:<30} {a[0]:>4} {a[1]:>11.1f} {a[2]:>11.1f} {b[1]:>11.1f} {b[2]:>11.1f} "
          f"{rmin:>9.2f} {rmed:>9.2f}  {verdict} ({a[3]})")


def ran(case):
    return cases is None or case in cases


if ran("tree"):
    tree = {k[1]: v for k, v in results.items() if k[0] == "tree"}
    faster = min(("rd_s_q", "SHFileOperationA"), key=lambda w: tree.get(w, (0, 0, float("inf")))[2])
    for other in ("rd_s_q", "SHFileOperationA", "rm_rf_host"):
        row("tree", "DeleteFolderTree", other, 1.0 if other == faster else None)
if ran("discovery"):
    row("discovery", "FormCreate", "bare_loop", 1.1)
if ran("startup"):
    row("startup_visible", "QVuDUnInstaller", "minimal_window", 1.25)
    row("startup_visible", "QVuDUnInstaller", "minimal_window_with_tool_dlls")
    row("peak_working_set", "QVuDUnInstaller", "minimal_window", 1.25)
    row("peak_working_set", "QVuDUnInstaller", "minimal_window_with_tool_dlls")
    row("peak_working_set", "minimal_window_with_tool_dlls", "minimal_window")
if ran("remove-all"):
    row("remove_all", "remove_all", "single_removals")
    calls = netcalls.get("remove_all")
    if not calls:
        failed.append("remove_all net calls missing")
        print("net calls of remove_all: (missing)")
    else:
        ok = calls.get("remove_all") == "4"
        if not ok:
            failed.append(f"remove_all net calls = {calls.get('remove_all')}")
        print(f"net calls for {calls.get('printers')} printers: remove --all {calls.get('remove_all')} "
              f"({'exactly 4: met' if ok else 'MISSED: must be 4'}), single removals "
              f"{calls.get('single_removals')}")


if parts:
    print("the tool's own start-up, first run in a fresh process (median ms): " +
          ", ".join(f"{k} {sorted(v)[len(v) // 2]:.1f}" for k, v in parts.items()))
print()
for arch, size, *dlls in sizes if ran("size") else []:
    foreign = [d for d in dlls if d.lower() not in SYSTEM_DLLS]
    ok = int(size) < 1 << 20 and not foreign
    if not ok:
        failed.append(f"size {arch}")
    print(f"size {arch:<16} {int(size):>9} bytes ({int(size) / (1 << 20):.2f} MiB)  imports: {' '.join(dlls)}  "
          f"{'< 1 MiB, system DLLs only: met' if ok else 'MISSED: ' + ' '.join(foreign)}")
print()
print("targets missed: " + ("; ".join(failed) if failed else "none"))
