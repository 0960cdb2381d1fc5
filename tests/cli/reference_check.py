#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Checks vellmor-convert against a second, independent reading of the two
dump layouts, on many generated dumps (fixed seed, so every run is the same).

usage: reference_check.py CONVERTER [COUNT]
"""
import os
import random
import subprocess
import sys
import tempfile

CAPACITY = 65536


def expected_kind(dump):
    first = dump[0] if len(dump) > 0 else 0
    second = dump[1] if len(dump) > 1 else 0
    if first == 0x0D:
        return "micro"
    if first == 0x10 and second == 0x00:
        return "moser"
    return None


def micro_ade_text(dump):
    lines, line, pos = [], bytearray(), 3
    while pos < len(dump):
        ch = dump[pos]
        if ch == 0x40:
            break
        if ch == 0x0D:
            lines.append(bytes(line))
            line = bytearray()
            pos += 3
            continue
        if ch >= 32:
            line.append(ch)
        pos += 1
    if line:
        lines.append(bytes(line))
    return lines


def cw_moser_text(dump):
    lines, line, pos = [], bytearray(), 2
    while pos < len(dump):
        ch = dump[pos]
        if ch >= 128:
            if ch & 0x7F >= 32:
                line.append(ch & 0x7F)
            lines.append(bytes(line))
            line = bytearray()
            pos += 3
            continue
        if ch >= 32:
            line.append(ch)
        pos += 1
    return lines


def info_line(name, dump, kind):
    size = len(dump)
    if kind == "micro":
        return f"Tape file  {name}, Size ={size} is a Micro Ade text file"
    if kind == "moser":
        return f"Tape file = {name}, Size ={size} is a CW Moser text file"
    return f"Tape file = {name}, Size ={size} not a text file"


def random_dump(rng):
    shape = rng.random()
    if shape < 0.05:
        return bytes(rng.randrange(256) for _ in range(rng.randrange(4)))
    if shape < 0.08:
        size = rng.choice([CAPACITY - 1, CAPACITY])
        head = rng.choice([b"\x0d\x00\x00", b"\x10\x00"])
        return head + bytes(rng.choice(b"ABC @\r\x09\xc1") for _ in range(size - len(head)))
    kind = rng.choice(["micro", "moser", "other"])
    body = bytearray()
    for _ in range(rng.randrange(40)):
        text = bytes(rng.choice([rng.randrange(32, 127), rng.randrange(256)])
                     for _ in range(rng.randrange(30)))
        if kind == "micro":
            body += text.replace(b"@", b"") + b"\x0d" + bytes(rng.randrange(256) for _ in range(2))
        else:
            body += bytes(b & 0x7F for b in text) + bytes([rng.randrange(128, 256)])
            body += bytes(rng.randrange(256) for _ in range(2))
    if kind == "micro":
        head = bytes([0x0D, rng.randrange(256), rng.randrange(256)])
        tail = rng.choice([b"@", b"@junk\x0d\x00\x00MORE", b"", b"TAIL"])
    elif kind == "moser":
        head, tail = b"\x10\x00", rng.choice([b"", b"UNFINISHED", b"\xc1"])
    else:
        head, tail = bytes([rng.choice([0x00, 0x10, 0x41, 0xFF]), rng.randrange(1, 256)]), b""
    return bytes(head + body + tail)[:CAPACITY]


def run(converter, *arguments):
    return subprocess.run([converter, *arguments], capture_output=True, check=False)


def main():
    converter = os.path.abspath(sys.argv[1])
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 2000
    rng = random.Random(20261216)
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        dumps = []
        for index in range(count):
            dump = random_dump(rng)
            name = f"d{index:05}.bin"
            with open(os.path.join(folder, name), "wb") as out:
                out.write(dump)
            dumps.append((name, dump, expected_kind(dump)))
        paths = [os.path.join(folder, name) for name, _, _ in dumps]

        info = run(converter, "--info", *paths)
        want_info = "".join(info_line(n, d, k) + "\n" for n, d, k in dumps).encode()
        if info.returncode != 0 or info.stdout != want_info:
            failures.append("--info lines differ")

        texts = os.path.join(folder, "texts")
        os.mkdir(texts)
        batch = run(converter, "-q", "-d", texts, *paths)
        want_status = 0 if all(k for _, _, k in dumps) else 1
        if batch.returncode != want_status:
            failures.append(f"batch exit status {batch.returncode}, want {want_status}")
        for name, dump, kind in dumps:
            output = os.path.join(texts, name[:-4] + ".asm")
            if kind is None:
                if os.path.exists(output):
                    failures.append(f"{name}: not a text file, yet {output} exists")
                continue
            lines = micro_ade_text(dump) if kind == "micro" else cw_moser_text(dump)
            want = b"".join(line + b"\r\n" for line in lines)
            with open(output, "rb") as got:
                if got.read() != want:
                    failures.append(f"{name}: text differs")

        # A sample once more, one dump a call, through -o.
        for name, dump, kind in dumps[:: max(1, count // 50)]:
            if kind is None:
                continue
            output = os.path.join(folder, "single.asm")
            single = run(converter, "-q", "-o", output, os.path.join(folder, name))
            with open(output, "rb") as got, open(os.path.join(texts, name[:-4] + ".asm"), "rb") as b:
                if single.returncode != 0 or got.read() != b.read():
                    failures.append(f"{name}: -o differs from -d")

    for failure in failures[:20]:
        print(failure)
    print(f"{count} dumps checked, {len(failures)} differences")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
