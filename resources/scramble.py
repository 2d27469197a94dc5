#!/usr/bin/env python3
"""Scrambles (or descrambles) a file with a one-byte XOR key: scramble.py INPUT OUTPUT KEY."""
import sys


def main(argv):
    if len(argv) != 4:
        sys.stderr.write("usage: scramble.py INPUT OUTPUT KEY\n")
        return 2
    key = int(argv[3], 0)
    if not 0 <= key <= 255:
        sys.stderr.write("scramble.py: the key must be one byte (0-255)\n")
        return 2
    with open(argv[1], "rb") as source:
        data = source.read()
    with open(argv[2], "wb") as target:
        target.write(bytes(b ^ key for b in data))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
