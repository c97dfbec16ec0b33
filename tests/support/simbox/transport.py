"""The adb device transport of the simulated box: the listener, one TCP link per adb server, its streams and
their flow control (one WRTE outstanding per stream until its OKAY).

Services are looked up through the find_service function given to serve(); a handler runs on its own thread
with the stream it was opened on.
"""

import random
import socket
import struct
import sys
import threading
import time

A_SYNC = 0x434E5953
A_CNXN = 0x4E584E43
A_OPEN = 0x4E45504F
A_OKAY = 0x59414B4F
A_CLSE = 0x45534C43
A_WRTE = 0x45545257
A_AUTH = 0x48545541

AUTH_TOKEN = 1
AUTH_SIGNATURE = 2
AUTH_RSAPUBLICKEY = 3

VERSION = 0x01000001
MAX_DATA = 256 * 1024
HEADER = struct.Struct("<6I")


class LinkDropped(Exception):
    """The TCP link to the adb server is gone (closed by either side)."""


def event(text):
    """Link events go to standard output (tests may count reconnects there)."""
    print("simbox: " + text, flush=True)


def checksum(data):
    return sum(data) & 0xFFFFFFFF


class Stream:
    """One service stream. Outgoing WRTEs wait for the peer's OKAY (one outstanding at a time)."""

    def __init__(self, link, local_id, remote_id):
        self.link = link
        self.local_id = local_id
        self.remote_id = remote_id
        self.cond = threading.Condition()
        self.can_write = True
        self.closed = False       # CLSE sent or received, or the link dropped
        self.sent_close = False
        self.incoming = bytearray()
        self.peer_closed = False

    # peer -> box
    def on_data(self, data):
        with self.cond:
            self.incoming += data
            self.cond.notify_all()

    def on_okay(self):
        with self.cond:
            self.can_write = True
            self.cond.notify_all()

    def on_close(self):
        with self.cond:
            self.peer_closed = True
            self.closed = True
            self.cond.notify_all()

    def read(self, n=None):
        """Up to n bytes (any when n is None); b'' once the peer closed and nothing is left."""
        with self.cond:
            while not self.incoming and not self.closed:
                self.cond.wait()
            if not self.incoming:
                if self.link.dropped:
                    raise LinkDropped()
                return b""
            n = len(self.incoming) if n is None else min(n, len(self.incoming))
            data = bytes(self.incoming[:n])
            del self.incoming[:n]
            return data

    def read_exact(self, n):
        out = bytearray()
        while len(out) < n:
            chunk = self.read(n - len(out))
            if not chunk:
                raise LinkDropped()
            out += chunk
        return bytes(out)

    # box -> peer
    def write(self, data):
        view = memoryview(data)
        limit = self.link.max_payload()
        while len(view):
            chunk = view[:limit]
            view = view[limit:]
            with self.cond:
                while not self.can_write and not self.closed:
                    self.cond.wait()
                if self.closed:
                    raise LinkDropped()
                self.can_write = False
            self.link.send(A_WRTE, self.local_id, self.remote_id, bytes(chunk))

    def wait_drained(self, timeout=30.0):
        """Waits until the last WRTE was acknowledged (so a following CLSE does not overtake it)."""
        deadline = time.monotonic() + timeout
        with self.cond:
            while not self.can_write and not self.closed:
                left = deadline - time.monotonic()
                if left <= 0:
                    return
                self.cond.wait(left)

    def close(self):
        with self.cond:
            if self.sent_close:
                return
            self.sent_close = True
            peer_closed = self.peer_closed
            self.closed = True
            self.cond.notify_all()
        if not peer_closed:
            try:
                self.link.send(A_CLSE, self.local_id, self.remote_id, b"")
            except LinkDropped:
                pass
        self.link.forget(self.local_id)


class Link:
    def __init__(self, box, sock, peer, find_service):
        self.box = box
        self.find_service = find_service
        self.sock = sock
        self.peer = peer
        self.send_lock = threading.Lock()
        self.streams = {}
        self.streams_lock = threading.Lock()
        self.next_id = 1
        self.peer_max_data = MAX_DATA
        self.online = False
        self.dropped = False
        self.auth_token = b""

    def max_payload(self):
        return min(MAX_DATA, self.peer_max_data)

    def send(self, command, arg0, arg1, data=b""):
        header = HEADER.pack(command, arg0, arg1, len(data), checksum(data), command ^ 0xFFFFFFFF)
        with self.send_lock:
            if self.dropped:
                raise LinkDropped()
            try:
                self.sock.sendall(header + data)
            except OSError:
                self.drop()
                raise LinkDropped()

    def drop(self):
        with self.streams_lock:
            if self.dropped:
                return
            self.dropped = True
            streams = list(self.streams.values())
        event("link from %s:%d closed" % (self.peer[0], self.peer[1]))
        try:
            self.sock.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        self.sock.close()
        for s in streams:
            with s.cond:
                s.closed = True
                s.cond.notify_all()

    def forget(self, local_id):
        with self.streams_lock:
            self.streams.pop(local_id, None)

    def recv_exact(self, n):
        buf = bytearray()
        while len(buf) < n:
            try:
                chunk = self.sock.recv(n - len(buf))
            except OSError:
                chunk = b""
            if not chunk:
                raise LinkDropped()
            buf += chunk
        return bytes(buf)

    def read_message(self):
        command, arg0, arg1, length, _crc, magic = HEADER.unpack(self.recv_exact(HEADER.size))
        if magic != command ^ 0xFFFFFFFF:
            raise LinkDropped()
        if length > 16 * 1024 * 1024:
            raise LinkDropped()
        data = self.recv_exact(length) if length else b""
        # adb 29 and newer send a zero checksum at this version; older peers send the byte sum.
        # TCP already guards the bytes, so neither form is rejected.
        return command, arg0, arg1, data

    def serve(self):
        try:
            if self.box.behaviour == "silent":
                while self.sock.recv(65536):
                    pass
                return
            while True:
                command, arg0, arg1, data = self.read_message()
                self.handle(command, arg0, arg1, data)
        except LinkDropped:
            pass
        finally:
            self.drop()
            with self.box.lock:
                self.box.links.discard(self)

    def handle(self, command, arg0, arg1, data):
        if command == A_CNXN:
            self.peer_max_data = max(1024, arg1)
            if self.box.behaviour == "refuse-auth":
                self.send_auth_token()
            else:
                self.go_online()
        elif command == A_AUTH:
            if self.box.behaviour == "refuse-auth":
                if arg0 == AUTH_SIGNATURE:
                    # No key is ever accepted: ask again, as a box whose user never allows debugging.
                    self.send_auth_token()
                # AUTH_RSAPUBLICKEY: the box would show its dialog; nobody answers it.
            else:
                self.go_online()
        elif not self.online:
            return
        elif command == A_OPEN:
            self.open_stream(arg0, data.rstrip(b"\0").decode("utf-8", "replace"))
        elif command == A_OKAY:
            s = self.stream(arg1)
            if s is not None:
                s.on_okay()
        elif command == A_WRTE:
            s = self.stream(arg1)
            if s is None:
                self.send(A_CLSE, 0, arg0)
                return
            s.on_data(data)
            self.send(A_OKAY, s.local_id, s.remote_id)
        elif command == A_CLSE:
            s = self.stream(arg1)
            if s is not None:
                s.on_close()
        # A_SYNC and anything else: ignored, as adbd does over TCP.

    def go_online(self):
        self.online = True
        self.send(A_CNXN, VERSION, MAX_DATA, self.box.banner())
        event("link from %s:%d online as %s" % (self.peer[0], self.peer[1], "root" if self.box.root else "shell"))

    def send_auth_token(self):
        self.auth_token = bytes(random.getrandbits(8) for _ in range(20))
        self.send(A_AUTH, AUTH_TOKEN, 0, self.auth_token)

    def stream(self, local_id):
        with self.streams_lock:
            return self.streams.get(local_id)

    def open_stream(self, remote_id, service):
        self.box.log(service)
        handler = self.find_service(service)
        if handler is None:
            # Refused the way adbd refuses a service it does not know: CLSE with no local id.
            self.send(A_CLSE, 0, remote_id)
            return
        with self.streams_lock:
            local_id = self.next_id
            self.next_id += 1
            s = Stream(self, local_id, remote_id)
            self.streams[local_id] = s
        self.send(A_OKAY, local_id, remote_id)
        threading.Thread(target=run_service, args=(handler, self.box, s, service), daemon=True).start()


def run_service(handler, box, stream, service):
    try:
        handler(box, stream, service)
    except LinkDropped:
        pass
    except Exception as e:  # a fault in the box must not take the whole box down
        sys.stderr.write("simbox: service %r failed: %r\n" % (service, e))
    finally:
        try:
            stream.close()
        except LinkDropped:
            pass


def serve(box, port, ready, find_service):
    """Accepts links on 127.0.0.1:port for ever; ready(port) is called once listening.

    find_service(name) gives the handler of a service, handler(box, stream, name), or None to refuse it."""
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", port))
    listener.listen(16)
    ready(listener.getsockname()[1])
    while True:
        sock, peer = listener.accept()
        if not box.accepting():
            sock.close()
            continue
        sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        link = Link(box, sock, peer, find_service)
        with box.lock:
            box.links.add(link)
        threading.Thread(target=link.serve, daemon=True).start()
