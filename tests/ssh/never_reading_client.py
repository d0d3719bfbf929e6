#!/usr/bin/python3
# A hostile player: opens the game with a channel window of 4 GiB, waits for
# its first frame, then never reads again while it keeps resizing its
# terminal, so the game keeps drawing and sshd's half of the connection keeps
# taking what the game draws for a reader that never comes.
#
#   never_reading_client.py PORT USER SECONDS
#
# Prints "playing" once the game draws, "ended" once the host has closed the
# connection (what it sent is never read, but sending fails), "held" when
# SECONDS pass first. Debian's python3-paramiko.
import socket
import sys
import threading
import time

import paramiko


class StoppableSocket:
    """A socket whose reading can be stopped: the transport's reader thread
    then waits while the kernel's buffers fill and the host's sshd keeps
    what it cannot send."""

    def __init__(self, sock):
        self._sock = sock
        self.reading = threading.Event()
        self.reading.set()

    def recv(self, size):
        if not self.reading.wait(0.1):
            raise socket.timeout()  # the transport's reader tries again, in vain
        return self._sock.recv(size)

    def __getattr__(self, name):
        return getattr(self._sock, name)


def main():
    port, user, seconds = int(sys.argv[1]), sys.argv[2], float(sys.argv[3])
    raw = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    # A small receive buffer: the host's sshd, not this kernel, holds what is never read.
    raw.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
    raw.connect(("127.0.0.1", port))
    sock = StoppableSocket(raw)
    transport = paramiko.Transport(sock)
    transport.start_client(timeout=30)
    transport.auth_password(user, "")
    channel = transport.open_session(window_size=2**32 - 1, max_packet_size=32768)
    channel.update_environment({"COLORTERM": "truecolor", "LANG": "C.UTF-8"})
    # GNU screen's name: the game trusts it with no fills, so each frame is
    # sent whole, and there is more for sshd to hold.
    channel.get_pty(term="screen", width=80, height=25)
    channel.invoke_shell()
    seen = b""
    deadline = time.monotonic() + 30
    while b"Generating the underground" not in seen and time.monotonic() < deadline:
        if channel.recv_ready():
            seen += channel.recv(65536)
        else:
            time.sleep(0.05)
    channel.send(b"\r")
    first_frame = b""
    while len(first_frame) < 1000 and time.monotonic() < deadline:
        if channel.recv_ready():
            first_frame += channel.recv(65536)
        else:
            time.sleep(0.05)
    print("playing" if first_frame else "no frame", flush=True)
    sock.reading.clear()
    # Two sizes in turn: each change is a whole new frame for the game to draw.
    sizes = [(80, 25), (40, 10)]
    end = time.monotonic() + seconds
    turn = 0
    while time.monotonic() < end:
        try:
            channel.resize_pty(*sizes[turn % 2])
        except (EOFError, OSError, paramiko.SSHException):
            print("ended", flush=True)
            return 0
        turn += 1
        time.sleep(0.025)
    print("held", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
