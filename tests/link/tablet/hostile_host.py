#!/usr/bin/env python3
"""A hostile host on the tablets' network, for hostile_netns_test.sh: it answers every
discovery probe with a datagram longer than a reply may be, then with a reply that announces
the paired tablet's id (learnt from that tablet's own reply) and its own address, and then
keeps sending one byte to the probe's port every 0.2 s for a few seconds.

Usage: hostile_host.py REAL_TABLET_IP READY_FILE"""

import socket
import sys
import threading
import time

PROBE = b"BRASTOLEMIN?"
PORT = 5001


def real_tablet_id(address):
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as ask:
        ask.settimeout(1.0)
        for _ in range(20):
            ask.sendto(PROBE, (address, PORT))
            try:
                reply, _ = ask.recvfrom(2048)
            except socket.timeout:
                continue
            for line in reply.decode("utf-8", "replace").split("\n"):
                if line.startswith("id="):
                    return line[3:]
    sys.exit("the real tablet did not answer")


def keep_alive(server, to):
    for _ in range(25):
        server.sendto(b"k", to)
        time.sleep(0.2)


def main():
    real, ready = sys.argv[1], sys.argv[2]
    announced = real_tablet_id(real)
    server = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    server.setsockopt(socket.SOL_SOCKET, socket.SO_BROADCAST, 1)
    server.bind(("0.0.0.0", PORT))
    with open(ready, "w") as f:
        f.write(announced)
    while True:
        probe, source = server.recvfrom(2048)
        if probe != PROBE:
            continue
        oversized = ("BRASTOLEMIN1\nid=%s\nmodel=" % announced).encode()
        server.sendto(oversized + b"m" * (600 - len(oversized)), source)
        server.sendto(("BRASTOLEMIN1\nid=%s\nmodel=Impostor\nport=5000\n" % announced).encode(),
                      source)
        threading.Thread(target=keep_alive, args=(server, source), daemon=True).start()


main()
