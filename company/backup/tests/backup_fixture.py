#!/usr/bin/env python3
"""Packs and unpacks backup files with Python's own hashlib, zlib and the cryptography package, so the C++
reader and writer are checked against a second, independent implementation of the format.

  backup_fixture.py pack <database> <output> [password] [iterations]
  backup_fixture.py unpack <backup> <output> [password]
"""
import hashlib
import os
import struct
import sys
import zlib

from cryptography.hazmat.primitives.ciphers.aead import AESGCM

MAGIC = b"TSVBK1"


def gzip_bytes(data):
    # level 6, window 2^15 with the gzip wrapper (15 + 16), memory level 8, default strategy
    c = zlib.compressobj(6, zlib.DEFLATED, 15 + 16, 8, zlib.Z_DEFAULT_STRATEGY)
    return c.compress(data) + c.flush()


def gunzip_bytes(data):
    d = zlib.decompressobj(15 + 16)
    out = d.decompress(data) + d.flush()
    if not d.eof or d.unused_data:
        raise SystemExit("damaged gzip stream")
    return out


def pack(data, password, iterations):
    stream = gzip_bytes(data)
    if not password:
        return MAGIC + b"\x00" + stream
    salt = os.urandom(16)
    nonce = os.urandom(12)
    header = MAGIC + b"\x01" + struct.pack(">I", iterations) + salt + nonce
    key = hashlib.pbkdf2_hmac("sha256", password.encode("utf-8"), salt, iterations, 32)
    return header + AESGCM(key).encrypt(nonce, stream, header)


def unpack(blob, password):
    if len(blob) <= 6 or blob[:6] != MAGIC:
        raise SystemExit("not a backup file")
    if blob[6] & 1:
        header = blob[:39]
        (iterations,) = struct.unpack(">I", blob[7:11])
        key = hashlib.pbkdf2_hmac("sha256", password.encode("utf-8"), blob[11:27], iterations, 32)
        stream = AESGCM(key).decrypt(blob[27:39], blob[39:], header)
    else:
        stream = blob[7:]
    return gunzip_bytes(stream)


def main(argv):
    if len(argv) < 4 or argv[1] not in ("pack", "unpack"):
        raise SystemExit(__doc__)
    with open(argv[2], "rb") as f:
        data = f.read()
    password = argv[4] if len(argv) > 4 else ""
    if argv[1] == "pack":
        iterations = int(argv[5]) if len(argv) > 5 else 150000
        out = pack(data, password, iterations)
    else:
        out = unpack(data, password)
    with open(argv[3], "wb") as f:
        f.write(out)


if __name__ == "__main__":
    main(sys.argv)
