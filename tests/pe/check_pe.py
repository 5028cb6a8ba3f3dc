#!/usr/bin/python3
"""Checks a built Windows program or library the way a user's Windows would see it.

Always: PE32 for i386, and only system DLLs imported (the runtime is linked in).
Options add: --gui, --dll, --export NAME=ORDINAL (repeatable; then exactly these exports),
--string Key=Value (version resource strings), --file-version A.B.C.D, --product-version A.B.C.D,
--manifest-level LEVEL (requestedExecutionLevel of the embedded manifest), --max-bytes N.
"""
import argparse
import os
import sys

import pefile

SYSTEM_DLLS = {
    "kernel32.dll", "user32.dll", "gdi32.dll", "shell32.dll", "advapi32.dll", "ole32.dll",
    "oleaut32.dll", "comctl32.dll", "version.dll", "msvcrt.dll", "shlwapi.dll", "comdlg32.dll",
}

failures = []


def check(ok, what):
    if not ok:
        failures.append(what)


def version_text(ms, ls):
    return f"{ms >> 16}.{ms & 0xFFFF}.{ls >> 16}.{ls & 0xFFFF}"


def main():
    p = argparse.ArgumentParser()
    p.add_argument("file")
    p.add_argument("--gui", action="store_true")
    p.add_argument("--dll", action="store_true")
    p.add_argument("--export", action="append", default=[])
    p.add_argument("--string", action="append", default=[])
    p.add_argument("--file-version")
    p.add_argument("--product-version")
    p.add_argument("--manifest-level")
    p.add_argument("--max-bytes", type=int)
    a = p.parse_args()

    if a.max_bytes:
        size = os.path.getsize(a.file)
        check(size <= a.max_bytes, f"{size} bytes, more than {a.max_bytes}")
    pe = pefile.PE(a.file)
    check(pe.FILE_HEADER.Machine == 0x14C, "machine is not i386")
    check(pe.OPTIONAL_HEADER.Magic == 0x10B, "not PE32")
    imports = sorted(e.dll.decode().lower() for e in getattr(pe, "DIRECTORY_ENTRY_IMPORT", []))
    for dll in imports:
        check(dll in SYSTEM_DLLS, f"imports {dll}, which is not a system DLL")
    if a.gui:
        check(pe.OPTIONAL_HEADER.Subsystem == 2, f"subsystem {pe.OPTIONAL_HEADER.Subsystem} is not GUI (2)")
    if a.dll:
        check(pe.FILE_HEADER.Characteristics & 0x2000, "not a DLL")

    if a.export:
        want = {}
        for e in a.export:
            name, ordinal = e.split("=")
            want[name] = int(ordinal)
        got = {}
        for s in pe.DIRECTORY_ENTRY_EXPORT.symbols if hasattr(pe, "DIRECTORY_ENTRY_EXPORT") else []:
            got[s.name.decode() if s.name else f"#{s.ordinal}"] = s.ordinal
        check(got == want, f"exports {got}, expected {want}")

    strings = {}
    fixed = None
    for info in getattr(pe, "FileInfo", []):
        for entry in info:
            for table in getattr(entry, "StringTable", []):
                strings.update({k.decode(): v.decode() for k, v in table.entries.items()})
    if hasattr(pe, "VS_FIXEDFILEINFO"):
        fixed = pe.VS_FIXEDFILEINFO[0]
    for s in a.string:
        key, value = s.split("=", 1)
        check(strings.get(key) == value, f"version string {key} is {strings.get(key)!r}, expected {value!r}")
    if a.file_version:
        check(fixed is not None and version_text(fixed.FileVersionMS, fixed.FileVersionLS) == a.file_version,
              "file version differs")
        check(strings.get("FileVersion", "").replace(", ", ".") == a.file_version, "FileVersion string differs")
    if a.product_version:
        check(fixed is not None and version_text(fixed.ProductVersionMS, fixed.ProductVersionLS) == a.product_version,
              "product version differs")

    if a.manifest_level:
        manifest = b""
        for rtype in pe.DIRECTORY_ENTRY_RESOURCE.entries if hasattr(pe, "DIRECTORY_ENTRY_RESOURCE") else []:
            if rtype.id == 24:
                for rid in rtype.directory.entries:
                    for lang in rid.directory.entries:
                        d = lang.data.struct
                        manifest = pe.get_data(d.OffsetToData, d.Size)
        check(f'level="{a.manifest_level}"'.encode() in manifest, f"manifest has no level {a.manifest_level}")
        check(b"supportedOS" in manifest, "manifest names no supportedOS")

    for f in failures:
        print(f"{a.file}: {f}")
    print(f"{a.file}: {'ok' if not failures else 'FAILED'} (imports: {', '.join(imports)})")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
