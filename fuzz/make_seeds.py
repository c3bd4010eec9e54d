#!/usr/bin/env python3
"""Seed corpora for the fuzz targets, from the reader fixtures.

Usage: make_seeds.py FIXTURES_DIR OUT_DIR. Writes OUT_DIR/{csv,kml,shapefile,write_read};
a shapefile seed is a bundle (see fuzz_inputs.h), a write_read seed rows for one writer
(see fuzz_write_read.h). Large fixtures are left out: the fuzzer works on small inputs.
"""
import pathlib
import shutil
import struct
import sys
import zipfile

src, out = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
for kind in ("csv", "kml", "shapefile", "write_read"):
    (out / kind).mkdir(parents=True, exist_ok=True)
for f in sorted((src / "csv").glob("*")):
    shutil.copy(f, out / "csv" / f.name)
def inflated(path):
    try:
        with zipfile.ZipFile(path) as z:
            return sum(i.file_size for i in z.infolist())
    except zipfile.BadZipFile:
        return 0
for f in sorted((src / "kml").glob("*")):
    # An archive that inflates to megabytes (the limit fixtures) would slow every run.
    if f.stat().st_size <= 64 * 1024 and inflated(f) <= 1 << 20:
        shutil.copy(f, out / "kml" / f.name)
for shp in sorted((src / "shp").glob("*.shp")):
    parts = [shp.with_suffix(ext) for ext in (".shp", ".shx", ".dbf", ".prj")]
    data = [p.read_bytes() if p.exists() else b"" for p in parts]
    bundle = struct.pack("<III", len(data[0]), len(data[1]), len(data[2])) + b"".join(data)
    (out / "shapefile" / (shp.stem + ".bin")).write_bytes(bundle)
# Rows for each writer: a polygon of four vertices inside the zone, a line and a point,
# with plain, accented and control-character IDs.
ids = [b"1", b"V\xc3\xa9rtice 2", b"H\x004", b"7", b"\xef\xbb\xbfB-1", b"-12", b"x\"y,z"]
for writer in range(4):
    body = bytes([writer, 17, writer & 1])
    for i, ident in enumerate(ids):
        flags = 0x80 | (2 if i == 0 else 1 if i == 4 else 0)
        body += bytes([flags, len(ident)]) + ident
        body += struct.pack("<QQ", 33000000 + 1000 * i, 866000000 + 777 * i)
    (out / "write_read" / f"rows_{writer}.bin").write_bytes(body)
