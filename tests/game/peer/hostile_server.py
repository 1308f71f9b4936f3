#!/usr/bin/env python3
"""A hostile game server, written from the message tables alone (standard library only). It
takes the transport's segment constants from the transport peer (tests/net/rdp_peer.py), listens
on 127.0.0.1 for one client and lets it join:

  SYN -> SYN_ACK (accepted, sequence 1, maximum segment size 512); the client's ACK
  server information (message 1: version 1.5, 32 players, map "arena") -> the client's
  authentication (message 8) -> the reply (message 3, id 1)

then announces COUNT players (message 2, ids 2 and up, "Ghost N"), thirty to a segment, a few
segments every frame's time, acknowledging what the client sends and answering its keep-alives
for SECONDS seconds from the client's first segment (it waits a minute for one). It never starts
a game: the client waits for one.

Usage: hostile_server.py <rdp_peer folder> <count> <seconds>
Prints "listening PORT" first, then "authenticated NAME", "announced N" when all went out, and
"done". Exit status 0 when the client authenticated and all the announcements went out.
"""
import socket
import struct
import sys
import time

sys.path.insert(0, sys.argv[1])
import rdp_peer  # noqa: E402

failures = []


def say(line):
    print(line)
    sys.stdout.flush()


class Server:
    def __init__(self):
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.bind(("127.0.0.1", 0))
        self.client = None
        self.next_sequence = 2
        self.messages = []

    def send_records(self, messages):
        """One DATA segment of custom records, one a message."""
        payload = b"".join(struct.pack("<BH", 4, len(m)) + m for m in messages)
        segment = struct.pack("<BIH", rdp_peer.DATA, self.next_sequence, len(payload)) + payload
        self.next_sequence += 1
        self.sock.sendto(segment, self.client)
        return segment

    def pump(self, wait):
        """Answers one datagram of the client's (or none within the wait)."""
        self.sock.settimeout(wait)
        try:
            data, sender = self.sock.recvfrom(65536)
        except socket.timeout:
            return
        kind = data[0]
        if kind == rdp_peer.SYN and len(data) >= 9:
            self.client = sender
            self.sock.sendto(struct.pack("<BBII", rdp_peer.SYN_ACK, 1, 1, 512), sender)
        elif kind == rdp_peer.NUL and len(data) >= 5:
            self.sock.sendto(struct.pack("<BB", rdp_peer.NUL_ACK, data[1]), sender)
        elif kind == rdp_peer.DATA and len(data) >= 7:
            sequence, length = struct.unpack("<IH", data[1:7])
            self.sock.sendto(struct.pack("<BB", rdp_peer.ACK, sequence & 0xFF), sender)
            payload = data[7:7 + length]
            at = 0
            while at + 3 <= len(payload):
                record, size = struct.unpack("<BH", payload[at:at + 3])
                if record == 4:
                    self.messages.append(payload[at + 3:at + 3 + size])
                at += 3 + size


def main():
    count, seconds = int(sys.argv[2]), float(sys.argv[3])
    server = Server()
    say("listening %d" % server.sock.getsockname()[1])
    deadline = time.time() + 60
    while server.client is None and time.time() < deadline:
        server.pump(0.1)
    if server.client is None:
        failures.append("no client came")
        return
    deadline = time.time() + seconds
    # The server information: version, most players, players, flags, rules type, map, the
    # restriction block.
    info = b"\x01" + struct.pack("<HBBBB", 0x0105, 32, 0, 0, 0) + b"arena\x00" + bytes(64)
    authenticated = False
    # A resend is the same segment again (a retransmission the client's transport drops when it
    # has it), never a second message: a client slow to answer got the information twice and
    # took the copy for a refusal of its authentication.
    segment = server.send_records([info])
    sent_info = time.time()
    while not authenticated and time.time() < deadline:
        if time.time() - sent_info > 0.5:
            server.sock.sendto(segment, server.client)
            sent_info = time.time()
        server.pump(0.05)
        for message in server.messages:
            if message[:1] == b"\x08" and len(message) > 17:
                name = message[17:message.index(b"\x00", 17)].decode("latin-1")
                say("authenticated %s" % name)
                authenticated = True
        server.messages = []
    if not authenticated:
        failures.append("no authentication")
        return
    server.send_records([b"\x03" + struct.pack("<i", 1)])
    announced = 0
    while time.time() < deadline:
        for _ in range(4):
            if announced < count:
                batch = []
                for _ in range(min(30, count - announced)):
                    announced += 1
                    batch.append(b"\x02" + struct.pack("<i", announced + 1) +
                                 ("Ghost %d" % announced).encode() + b"\x00")
                server.send_records(batch)
                if announced == count:
                    say("announced %d" % announced)
        end = time.time() + 0.016
        while time.time() < end:
            server.pump(0.004)
    if announced < count:
        failures.append("only %d announced" % announced)
    say("done")


if __name__ == "__main__":
    main()
    for failure in failures:
        print("hostile_server: " + failure, file=sys.stderr)
    sys.exit(1 if failures else 0)
