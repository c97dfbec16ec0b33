"""The box's sync: service (adb push, pull, ls, stat): STAT, LIST, RECV, SEND (DATA chunks up to 64 KiB, DONE),
QUIT, on the box's private file tree."""

import os
import stat
import struct
import tempfile

from transport import LinkDropped

SYNC_DATA_MAX = 64 * 1024


class SyncOut:
    """Collects sync replies and sends them in WRTEs as large as the link allows."""

    def __init__(self, stream):
        self.stream = stream
        self.buf = bytearray()

    def put(self, data):
        self.buf += data
        if len(self.buf) >= self.stream.link.max_payload():
            self.flush()

    def flush(self):
        if self.buf:
            data = bytes(self.buf)
            self.buf.clear()
            self.stream.write(data)


def sync_fail(out, message):
    data = message.encode()
    out.put(b"FAIL" + struct.pack("<I", len(data)) + data)
    out.flush()


def service_sync(box, stream, service):
    out = SyncOut(stream)
    while True:
        head = stream.read(8)
        if not head:
            return
        if len(head) < 8:
            head += stream.read_exact(8 - len(head))
        ident, length = head[:4], struct.unpack("<I", head[4:])[0]
        if ident == b"QUIT":
            out.flush()
            return
        if length > 4096:
            sync_fail(out, "path too long")
            return
        path = stream.read_exact(length).decode("utf-8", "replace") if length else ""
        box.log("sync:%s %s" % (ident.decode("ascii", "replace"), path))
        if ident == b"STAT":
            sync_stat(box, out, path)
        elif ident == b"LIST":
            sync_list(box, out, path)
        elif ident == b"RECV":
            sync_recv(box, stream, out, path)
        elif ident == b"SEND":
            sync_send(box, stream, out, path)
        else:
            sync_fail(out, "unknown sync request")
            return


def sync_stat(box, out, path):
    try:
        st = os.stat(box.host_path(path))
        out.put(b"STAT" + struct.pack("<3I", st.st_mode & 0xFFFFFFFF, st.st_size & 0xFFFFFFFF,
                                      int(st.st_mtime) & 0xFFFFFFFF))
    except OSError:
        out.put(b"STAT" + struct.pack("<3I", 0, 0, 0))
    out.flush()


def sync_list(box, out, path):
    host = box.host_path(path)
    try:
        names = sorted(os.listdir(host))
    except OSError:
        names = []
    for name in names:
        try:
            st = os.lstat(os.path.join(host, name))
        except OSError:
            continue
        raw = name.encode()
        out.put(b"DENT" + struct.pack("<4I", st.st_mode & 0xFFFFFFFF, st.st_size & 0xFFFFFFFF,
                                      int(st.st_mtime) & 0xFFFFFFFF, len(raw)) + raw)
    out.put(b"DONE" + struct.pack("<4I", 0, 0, 0, 0))
    out.flush()


def sync_recv(box, stream, out, path):
    host = box.host_path(path)
    try:
        f = open(host, "rb")
    except IsADirectoryError:
        sync_fail(out, "open failed: Is a directory")
        return
    except OSError as e:
        sync_fail(out, "open failed: %s" % (e.strerror or "I/O error"))
        return
    with f:
        sent_chunks = 0
        while True:
            chunk = f.read(SYNC_DATA_MAX)
            if not chunk:
                break
            out.put(b"DATA" + struct.pack("<I", len(chunk)) + chunk)
            sent_chunks += 1
            if box.behaviour == "drop-mid-transfer" and sent_chunks == 2:
                out.flush()
                stream.wait_drained()
                stream.link.drop()
                raise LinkDropped()
    out.put(b"DONE" + struct.pack("<I", 0))
    out.flush()


def sync_send(box, stream, out, spec):
    path, _, mode_text = spec.rpartition(",")
    if not path:
        path, mode_text = spec, "33188"
    try:
        mode = int(mode_text)
    except ValueError:
        mode = 0o100644
    host = box.host_path(path)
    ok = True
    message = ""
    tmp = None
    f = None
    if os.path.isdir(host):
        ok, message = False, "couldn't create file: Is a directory"
    elif not box.writable(path):
        ok, message = False, "couldn't create file: Permission denied"
    else:
        try:
            os.makedirs(os.path.dirname(host), exist_ok=True)
            fd, tmp = tempfile.mkstemp(dir=os.path.dirname(host), prefix=".simbox-send-")
            f = os.fdopen(fd, "wb")
        except OSError as e:
            ok, message = False, "couldn't create file: %s" % (e.strerror or "I/O error")
            f = None
    received = 0
    try:
        while True:
            head = stream.read_exact(8)
            ident, value = head[:4], struct.unpack("<I", head[4:])[0]
            if ident == b"DATA":
                if value > SYNC_DATA_MAX:
                    raise LinkDropped()
                data = stream.read_exact(value)
                received += 1
                if box.behaviour == "drop-mid-transfer" and received == 2:
                    stream.link.drop()
                    raise LinkDropped()
                if f is not None:
                    f.write(data)
            elif ident == b"DONE":
                mtime = value
                break
            else:
                raise LinkDropped()
    except BaseException:
        if f is not None:
            f.close()
            os.unlink(tmp)
        raise
    if f is not None:
        f.close()
        if stat.S_ISLNK(mode):
            mode = 0o100644
        os.chmod(tmp, stat.S_IMODE(mode) or 0o644)
        os.replace(tmp, host)
        try:
            os.utime(host, (mtime, mtime))
        except OSError:
            pass
    if ok:
        out.put(b"OKAY" + struct.pack("<I", 0))
        out.flush()
    else:
        sync_fail(out, message)
