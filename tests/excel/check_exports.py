#!/usr/bin/python3
"""The plug-in exports exactly RunDLL (ordinal 1) and GetDLLInfo (ordinal 2), by undecorated name."""
import sys

import pefile

pe = pefile.PE(sys.argv[1])
got = {s.name.decode() if s.name else f"#{s.ordinal}": s.ordinal
       for s in (pe.DIRECTORY_ENTRY_EXPORT.symbols if hasattr(pe, "DIRECTORY_ENTRY_EXPORT") else [])}
want = {"RunDLL": 1, "GetDLLInfo": 2}
print(f"{sys.argv[1]}: exports {got}")
sys.exit(0 if got == want else 1)
