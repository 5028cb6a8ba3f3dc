#!/usr/bin/python3
"""Writes a zip that depends only on its files' names and bytes: entries in the order given,
every time set from SOURCE_DATE_EPOCH (zip cannot hold times before 1980), no extra fields,
no Unix attributes.

    make-zip.py ZIP FILE...      (each FILE stored under its base name)
"""
import os
import sys
import time
import zipfile


def main():
    if len(sys.argv) < 3:
        sys.exit("usage: make-zip.py ZIP FILE...")
    epoch = max(int(os.environ.get("SOURCE_DATE_EPOCH", "0")), 315532800)
    stamp = time.gmtime(epoch)[:6]
    with zipfile.ZipFile(sys.argv[1], "w") as archive:
        for path in sys.argv[2:]:
            info = zipfile.ZipInfo(os.path.basename(path), date_time=stamp)
            info.create_system = 0  # MS-DOS: the attributes field stays 0
            info.external_attr = 0
            info.compress_type = zipfile.ZIP_DEFLATED
            with open(path, "rb") as f:
                archive.writestr(info, f.read(), compresslevel=9)


if __name__ == "__main__":
    main()
