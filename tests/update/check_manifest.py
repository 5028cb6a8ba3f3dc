#!/usr/bin/python3
"""The application manifest embedded in update.exe (RT_MANIFEST): execution level asInvoker, so that
Windows' installer detection does not demand elevation for a program named "update", and the
supportedOS entries."""
import sys

import pefile

pe = pefile.PE(sys.argv[1])
manifests = []
if hasattr(pe, "DIRECTORY_ENTRY_RESOURCE"):
    for rtype in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        if rtype.id == pefile.RESOURCE_TYPE["RT_MANIFEST"]:
            for rid in rtype.directory.entries:
                for lang in rid.directory.entries:
                    d = lang.data.struct
                    manifests.append(pe.get_data(d.OffsetToData, d.Size))
failures = []
if len(manifests) != 1:
    failures.append(f"{len(manifests)} manifests instead of one")
text = manifests[0] if manifests else b""
if b'requestedExecutionLevel level="asInvoker"' not in text:
    failures.append("no requestedExecutionLevel asInvoker")
if text.count(b"<supportedOS ") < 1:
    failures.append("no supportedOS entry")
for f in failures:
    print(f"{sys.argv[1]}: {f}")
print(f"{sys.argv[1]}: manifest {'ok' if not failures else 'FAILED'}")
sys.exit(1 if failures else 0)
