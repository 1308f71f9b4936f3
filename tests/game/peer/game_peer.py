#!/usr/bin/env python3
"""An independent peer of the game protocol, written from the message tables alone (standard
library only). It takes the transport's segment constants and reader from the transport peer
(tests/net/rdp_peer.py), connects to a game server on 127.0.0.1 and joins it:

  server information (message 1) -> authentication (message 8: MD5 digest of the password and the
  player name) -> the reply (message 3) and, when accepted, the player's own entry (message 2).

Usage: game_peer.py <rdp_peer folder> <port> right|wrong|short|flood|chat <password> <name>
  right: the digest of the password; wrong: the digest of another text; short: 10 digest bytes;
  flood: joins as right, says its game is loaded (message 9), then sends 20 segments of 100 team
  joins (message 57, team 0) at once and keeps the connection for 3 s, printing "flooded";
  chat: joins as right, says its game is loaded, then for 15 s sends a segment of 30 chat lines
  (message 18, mode 1) every 30 ms (a thousand lines a second), acknowledging what comes,
  printing "flooding" first, "flooded N" at every thousandth line and "flood over" at the
  end.
Prints "serverinfo version=V max=M count=C flags=F type=T map=NAME", "auth id=N",
"joined id=N name=NAME" and "dropped" as they come. Exit status 0 when the server answered as the
mode asks: right, an id of 1 or more and its own entry; wrong and short, -1 and the connection
dropped.
"""
import hashlib
import socket
import struct
import sys
import time

sys.path.insert(0, sys.argv[1])
import rdp_peer  # noqa: E402

failures = []
UNRELIABLE = 9


def check(condition, what):
    if not condition:
        failures.append(what)


def say(line):
    print(line)
    sys.stdout.flush()


class Connection:
    def __init__(self, port):
        self.server = ("127.0.0.1", port)
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.bind(("127.0.0.1", 0))
        self.next_sequence = 2
        self.seen = set()
        self.reset = False

    def handshake(self):
        self.sock.sendto(struct.pack("<BII", rdp_peer.SYN, 0, 512), self.server)
        reply = rdp_peer.receive(self.sock)
        if reply is None or len(reply) != 10:
            return False
        kind, accepted, sequence, _ = struct.unpack("<BBII", reply)
        if kind != rdp_peer.SYN_ACK or accepted != 1:
            return False
        self.sock.sendto(struct.pack("<BB", rdp_peer.ACK, sequence & 0xFF), self.server)
        return True

    def send_records(self, message, count):
        """One DATA segment of count custom records, each the same game message."""
        record = struct.pack("<BH", 4, len(message)) + message
        payload = record * count
        segment = struct.pack("<BIH", rdp_peer.DATA, self.next_sequence, len(payload)) + payload
        self.next_sequence += 1
        self.sock.sendto(segment, self.server)

    def send_message(self, message):
        """One game message in one custom record of one DATA segment."""
        payload = struct.pack("<BH", 4, len(message)) + message
        segment = struct.pack("<BIH", rdp_peer.DATA, self.next_sequence, len(payload)) + payload
        self.next_sequence += 1
        self.sock.sendto(segment, self.server)

    def messages(self, wait):
        """The game messages of the next datagram (acknowledged), [] when none came in time."""
        data = rdp_peer.receive(self.sock, wait)
        if data is None:
            return None
        kind = data[0]
        if kind == rdp_peer.RST:
            self.reset = True
            return []
        if kind == rdp_peer.NUL and len(data) >= 5:
            self.sock.sendto(struct.pack("<BB", rdp_peer.NUL_ACK, data[1]), self.server)
            return []
        if kind not in (rdp_peer.DATA, UNRELIABLE) or len(data) < 7:
            return []
        sequence, length = struct.unpack("<IH", data[1:7])
        payload = data[7:7 + length]
        if kind == rdp_peer.DATA:
            self.sock.sendto(struct.pack("<BB", rdp_peer.ACK, sequence & 0xFF), self.server)
            if sequence in self.seen:
                return []
            self.seen.add(sequence)
        found = []
        at = 0
        while at + 3 <= len(payload):
            record, size = struct.unpack("<BH", payload[at:at + 3])
            if record != 4:
                break
            found.append(payload[at + 3:at + 3 + size])
            at += 3 + size
        return found


def parse_server_info(message):
    """Message 1: u8 1, u16 version, u8 max, u8 count, u8 flags, u8 rules type, map, 64 bytes."""
    if len(message) < 7:
        return None
    version, maximum, count, flags, rules = struct.unpack("<HBBBB", message[1:7])
    end = message.index(b"\0", 7)
    name = message[7:end].decode("latin-1")
    block = message[end + 1:]
    return version, maximum, count, flags, rules, name, len(block)


def main():
    port, mode, password, name = int(sys.argv[2]), sys.argv[3], sys.argv[4], sys.argv[5]
    connection = Connection(port)
    check(connection.handshake(), "handshake")
    if failures:
        return

    deadline = time.time() + 5
    info = None
    while info is None and time.time() < deadline:
        for message in connection.messages(0.5) or []:
            if message[:1] == b"\x01":
                info = parse_server_info(message)
    check(info is not None, "server information")
    if info is None:
        return
    version, maximum, count, flags, rules, map_name, block = info
    say("serverinfo version=%d max=%d count=%d flags=%d type=%d map=%s" %
        (version, maximum, count, flags, rules, map_name))
    check(version == 0x0105, "version %d" % version)
    check(block == 64, "restriction block of %d bytes" % block)

    digest = hashlib.md5(password.encode()).digest()
    if mode == "wrong":
        digest = hashlib.md5((password + "?").encode()).digest()
    elif mode == "short":
        digest = digest[:10]
    connection.send_message(b"\x08" + digest + name.encode() + b"\0")

    own_id = None
    joined = False
    deadline = time.time() + 5
    while time.time() < deadline and not connection.reset:
        found = connection.messages(0.5)
        if found is None:
            if mode != "right" and own_id == -1:
                break
            continue
        for message in found:
            if message[:1] == b"\x03" and len(message) >= 5:
                (own_id,) = struct.unpack("<i", message[1:5])
                say("auth id=%d" % own_id)
            elif message[:1] == b"\x02" and len(message) >= 5:
                (joined_id,) = struct.unpack("<i", message[1:5])
                joined_name = message[5:message.index(b"\0", 5)].decode("latin-1")
                say("joined id=%d name=%s" % (joined_id, joined_name))
                if joined_id == own_id and joined_name == name:
                    joined = True
        if mode in ("right", "flood", "chat") and joined:
            break
    if connection.reset:
        say("dropped")
    if mode == "flood" and joined:
        connection.send_message(b"\x09")
        for _ in range(20):
            connection.send_records(b"\x39\x00", 100)
        say("flooded")
        deadline = time.time() + 3
        while time.time() < deadline and not connection.reset:
            connection.messages(0.1)
        check(not connection.reset, "the connection kept")
    if mode == "chat" and joined:
        connection.send_message(b"\x09")
        line = b"\x12\x01flood line\x00"
        sent = 0
        deadline = time.time() + 15
        say("flooding")
        while time.time() < deadline and not connection.reset:
            connection.send_records(line, 30)
            sent += 30
            if sent % 1000 < 30:
                say("flooded %d" % (sent - sent % 1000))
            pause = time.time() + 0.03
            while time.time() < pause:
                connection.messages(0.005)
        say("flood over")
        check(not connection.reset, "the connection kept")
    if mode in ("right", "flood", "chat"):
        check(own_id is not None and own_id >= 1, "an id of 1 or more: %r" % own_id)
        check(joined, "its own entry in the player list")
    else:
        check(own_id == -1, "the refusal -1: %r" % own_id)
        check(connection.reset, "the connection dropped")


if __name__ == "__main__":
    main()
    for failure in failures:
        print("game_peer: " + failure, file=sys.stderr)
    sys.exit(1 if failures else 0)
