#!/usr/bin/env python3
"""Load peer of the OSC server tests: sends COUNT datagrams to 127.0.0.1:PORT, one in ten
malformed, the rest one float message each to /P_0 .. /P_15 in turn. Prints the number sent,
the number malformed and, per parameter, the last value sent."""
import random
import socket
import struct
import sys


def padded(text):
    data = text.encode() + b"\0"
    return data + b"\0" * (-len(data) % 4)


def message(address, value):
    return padded(address) + padded(",f") + struct.pack(">f", value)


def malformed(rng):
    kind = rng.randrange(4)
    if kind == 0:
        return b"/P_0\0\0"  # length not a multiple of 4
    if kind == 1:
        return padded("/P_1") + padded(",f")  # tag without data
    if kind == 2:
        return b"#bundle\0" + b"\0" * 4  # bundle shorter than its header
    return b"/P_2" + b",fff"  # address without terminator


def main():
    port, count, seed = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3])
    rng = random.Random(seed)
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    last = {}
    bad = 0
    for i in range(count):
        if i % 10 == 9:
            sock.sendto(malformed(rng), ("127.0.0.1", port))
            bad += 1
            continue
        k = i % 16
        value = float(rng.randrange(1, 1000))
        last[k] = value
        sock.sendto(message("/P_%d" % k, value), ("127.0.0.1", port))
    print(count, bad, " ".join("%g" % last.get(k, 0.0) for k in range(16)))


if __name__ == "__main__":
    main()
