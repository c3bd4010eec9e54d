#!/usr/bin/env python3
"""Seed corpora for the fuzz targets, from the reader fixtures.

Usage: make_seeds.py FIXTURES_DIR OUT_DIR. Writes OUT_DIR/{csv,kml,shapefile}; a
shapefile seed is a bundle (see fuzz_inputs.h). Large fixtures are left out: the
fuzzer works on small inputs.
"""
import pathlib
import shutil
import struct
import sys

src, out = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
for kind in ("csv", "kml", "shapefile"):
    (out / kind).mkdir(parents=True, exist_ok=True)
for f in sorted((src / "csv").glob("*")):
    shutil.copy(f, out / "csv" / f.name)
for f in sorted((src / "kml").glob("*")):
    if f.stat().st_size <= 64 * 1024:
        shutil.copy(f, out / "kml" / f.name)
for shp in sorted((src / "shp").glob("*.shp")):
    parts = [shp.with_suffix(ext) for ext in (".shp", ".shx", ".dbf", ".prj")]
    data = [p.read_bytes() if p.exists() else b"" for p in parts]
    bundle = struct.pack("<III", len(data[0]), len(data[1]), len(data[2])) + b"".join(data)
    (out / "shapefile" / (shp.stem + ".bin")).write_bytes(bundle)
