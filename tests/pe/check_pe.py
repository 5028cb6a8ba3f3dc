#!/usr/bin/python3
"""Checks a built Windows program or library the way a user's Windows would see it.

Always: PE32 for i386, and only system DLLs imported (the runtime is linked in).
Options add: --gui, --dll, --export NAME=ORDINAL (repeatable; then exactly these exports),
--string Key=Value (version resource strings), --file-version A.B.C.D, --product-version A.B.C.D,
--manifest-level LEVEL (requestedExecutionLevel of the embedded manifest), --max-bytes N,
--manifest-dpi (per-monitor DPI awareness, with the older element's fallback),
--manifest-common-controls (common controls 6), --language LANGID (every resource, and the version
block's translation), --icon-sizes N,N,... (the icon group holds exactly these sizes, each image
really that size and --icon-bpp bits per pixel; 256 may be PNG).
"""
import argparse
import os
import struct
import sys
import xml.etree.ElementTree as ET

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


RT_ICON, RT_GROUP_ICON, RT_MANIFEST = 3, 14, 24
ASM_V1 = "{urn:schemas-microsoft-com:asm.v1}"
ASM_V3 = "{urn:schemas-microsoft-com:asm.v3}"
SETTINGS_2005 = "{http://schemas.microsoft.com/SMI/2005/WindowsSettings}"
SETTINGS_2016 = "{http://schemas.microsoft.com/SMI/2016/WindowsSettings}"
PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


def resources(pe):
    """(type, id, language, bytes) of every resource."""
    out = []
    for rtype in pe.DIRECTORY_ENTRY_RESOURCE.entries if hasattr(pe, "DIRECTORY_ENTRY_RESOURCE") else []:
        for rid in rtype.directory.entries:
            for lang in rid.directory.entries:
                d = lang.data.struct
                out.append((rtype.id, rid.id, lang.id, pe.get_data(d.OffsetToData, d.Size)))
    return out


def icon_image(data):
    """(width, height, bits per pixel, whether it has an alpha channel) of one RT_ICON image."""
    if data.startswith(PNG_SIGNATURE):
        width, height, depth, colour = struct.unpack_from(">IIBB", data, 16)
        channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}.get(colour, 0)
        return width, height, depth * channels, colour == 6
    header, width, height, _, bpp = struct.unpack_from("<IiiHH", data, 0)
    height //= 2  # the height counts the colour image and the mask
    # A 32-bit image whose alpha bytes are all equal is drawn through its mask, without soft edges.
    alpha = set(data[header + 3:header + width * height * 4:4]) if bpp == 32 else set()
    return width, height, bpp, len(alpha) > 1


def check_icons(pe, sizes, bpp):
    found = resources(pe)
    images = {rid: data for rtype, rid, _, data in found if rtype == RT_ICON}
    groups = [data for rtype, _, _, data in found if rtype == RT_GROUP_ICON]
    check(len(groups) == 1, f"{len(groups)} icon groups, expected one")
    if not groups:
        return
    group = groups[0]
    _, _, count = struct.unpack_from("<HHH", group, 0)
    listed = []
    for i in range(count):
        width, height, _, _, _, bits, _, image_id = struct.unpack_from("<BBBBHHIH", group, 6 + 14 * i)
        width, height = width or 256, height or 256
        listed.append(width)
        check(width == height, f"icon {width}x{height} is not square")
        check(bits == bpp, f"icon {width}x{height} listed with {bits} bits per pixel, expected {bpp}")
        image = images.get(image_id)
        check(image is not None, f"icon {width}x{height} has no image {image_id}")
        if image is not None:
            got_width, got_height, got_bpp, alpha = icon_image(image)
            check((got_width, got_height, got_bpp) == (width, width, bpp),
                  f"icon image {image_id} is {got_width}x{got_height} with {got_bpp} bits per pixel, "
                  f"listed as {width}x{height} with {bpp}")
            check(bpp != 32 or alpha, f"icon image {image_id} ({width}x{height}) has no alpha channel in use")
    check(sorted(listed) == sorted(sizes), f"icon sizes {sorted(listed)}, expected {sorted(sizes)}")


def manifest_of(pe):
    for rtype, _, _, data in resources(pe):
        if rtype == RT_MANIFEST:
            return data
    return b""


def check_manifest_dpi(root):
    settings = root.find(f"{ASM_V3}application/{ASM_V3}windowsSettings")
    check(settings is not None, "manifest has no application/windowsSettings")
    if settings is None:
        return
    awareness = settings.find(f"{SETTINGS_2016}dpiAwareness")
    values = [v.strip() for v in (awareness.text or "").split(",")] if awareness is not None else []
    check(values[:1] == ["PerMonitorV2"], f"manifest's dpiAwareness (2016 namespace) is {values}, not PerMonitorV2 first")
    check("PerMonitor" in values, f"manifest's dpiAwareness {values} has no PerMonitor fallback")
    aware = settings.find(f"{SETTINGS_2005}dpiAware")
    text = (aware.text or "").strip().lower() if aware is not None else None
    check(text in ("true/pm", "per monitor"), f"manifest's dpiAware (2005 namespace) is {text!r}, not true/pm")


def check_manifest_common_controls(root):
    ok = False
    for identity in root.iter(f"{ASM_V1}assemblyIdentity"):
        a = identity.attrib
        if a.get("name") == "Microsoft.Windows.Common-Controls":
            ok = (a.get("version") == "6.0.0.0" and a.get("publicKeyToken", "").lower() == "6595b64144ccf1df"
                  and a.get("processorArchitecture") in ("x86", "*") and a.get("type") == "win32")
            check(ok, f"manifest's common controls dependency is {a}")
            return
    check(ok, "manifest has no dependency on common controls 6")


def check_language(pe, language):
    for rtype, rid, lang, _ in resources(pe):
        check(lang == language, f"resource type {rtype} id {rid} has language {lang:#06x}, expected {language:#06x}")
    translations = []
    for info in getattr(pe, "FileInfo", []):
        for entry in info:
            for var in getattr(entry, "Var", []):
                translations += var.entry.values()
    names = [int(t.split()[0], 16) if isinstance(t, str) else None for t in translations]
    check(names == [language], f"version block's translation names {translations}, expected {language:#06x}")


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
    p.add_argument("--manifest-dpi", action="store_true")
    p.add_argument("--manifest-common-controls", action="store_true")
    p.add_argument("--language", type=lambda v: int(v, 0))
    p.add_argument("--icon-sizes", type=lambda v: [int(n) for n in v.split(",")])
    p.add_argument("--icon-bpp", type=int, default=32)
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

    manifest = manifest_of(pe)
    if a.manifest_level:
        check(f'level="{a.manifest_level}"'.encode() in manifest, f"manifest has no level {a.manifest_level}")
        check(b"supportedOS" in manifest, "manifest names no supportedOS")
    if (a.manifest_dpi or a.manifest_common_controls) and not manifest:
        check(False, "no manifest")
    elif a.manifest_dpi or a.manifest_common_controls:
        try:
            root = ET.fromstring(manifest)
        except ET.ParseError as e:
            check(False, f"manifest is not well-formed XML: {e}")
        else:
            if a.manifest_dpi:
                check_manifest_dpi(root)
            if a.manifest_common_controls:
                check_manifest_common_controls(root)
    if a.language is not None:
        check_language(pe, a.language)
    if a.icon_sizes:
        check_icons(pe, a.icon_sizes, a.icon_bpp)

    for f in failures:
        print(f"{a.file}: {f}")
    print(f"{a.file}: {'ok' if not failures else 'FAILED'} (imports: {', '.join(imports)})")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
