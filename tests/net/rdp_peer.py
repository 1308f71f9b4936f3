#!/usr/bin/env python3
"""An independent peer of the UDP transport, written from the segment table alone (standard
library only). It connects to a listening driver on 127.0.0.1 and checks its answers:

  SYN -> SYN_ACK (accepted 1, sequence 1, maximum segment size 512) -> ACK 1
  DATA 2, 4, 3 -> an ACK carrying each one's low byte (the driver's side reads 2, 3, 4)
  NUL -> NUL_ACK carrying the counter's low byte
  TIME_REQ -> TIME within a few milliseconds of the driver's tick count (the monotonic clock)
  ROUNDTRIPREQ followed by a NUL in one datagram -> ROUNDTRIP only

Usage: rdp_peer.py <port>. Exit status 0 when every answer was right.
"""
import socket
import struct
import sys
import time

SYN, SYN_ACK, ACK, DATA, RST, NUL, NUL_ACK = 1, 2, 3, 4, 5, 6, 7
TIME_REQ, TIME, ROUNDTRIPREQ, ROUNDTRIP = 12, 13, 14, 15

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)


def receive(sock, wait=2.0):
    sock.settimeout(wait)
    try:
        data, _ = sock.recvfrom(65536)
        return data
    except socket.timeout:
        return None


def tick_now():
    return int(time.clock_gettime(time.CLOCK_MONOTONIC) * 1000) & 0xFFFFFFFF


def main():
    port = int(sys.argv[1])
    server = ("127.0.0.1", port)
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.bind(("127.0.0.1", 0))

    sock.sendto(struct.pack("<BII", SYN, 0, 512), server)
    reply = receive(sock)
    check(reply is not None and len(reply) == 10, "SYN_ACK of 10 bytes")
    if reply is None:
        return
    kind, accepted, sequence, mss = struct.unpack("<BBII", reply)
    check((kind, accepted, sequence, mss) == (SYN_ACK, 1, 1, 512),
          "SYN_ACK fields %r" % ((kind, accepted, sequence, mss),))
    sock.sendto(struct.pack("<BB", ACK, sequence & 0xFF), server)

    for number in (2, 4, 3):
        payload = ("m%d" % number).encode()
        sock.sendto(struct.pack("<BIH", DATA, number, len(payload)) + payload, server)
        reply = receive(sock)
        check(reply == struct.pack("<BB", ACK, number & 0xFF), "ACK of DATA %d: %r" % (number, reply))

    sock.sendto(struct.pack("<BI", NUL, 0x1234), server)
    reply = receive(sock)
    check(reply == struct.pack("<BB", NUL_ACK, 0x34), "NUL_ACK: %r" % (reply,))

    sock.sendto(bytes([TIME_REQ]), server)
    before = tick_now()
    reply = receive(sock)
    after = tick_now()
    check(reply is not None and len(reply) == 5 and reply[0] == TIME, "TIME: %r" % (reply,))
    if reply is not None and len(reply) == 5:
        (tick,) = struct.unpack("<I", reply[1:])
        check(((tick - before) & 0xFFFFFFFF) < 50 or ((before - tick) & 0xFFFFFFFF) < 50,
              "TIME %d against the clock %d..%d" % (tick, before, after))

    sock.sendto(bytes([ROUNDTRIPREQ]) + struct.pack("<BI", NUL, 7), server)
    reply = receive(sock)
    check(reply == bytes([ROUNDTRIP]), "ROUNDTRIP: %r" % (reply,))
    extra = receive(sock, 0.2)
    check(extra is None, "nothing after the ROUNDTRIPREQ: %r" % (extra,))


if __name__ == "__main__":
    main()
    for failure in failures:
        print("rdp_peer: " + failure, file=sys.stderr)
    sys.exit(1 if failures else 0)
