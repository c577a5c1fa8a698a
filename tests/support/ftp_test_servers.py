#!/usr/bin/python3
"""Local servers for the FTP client tests, on 127.0.0.1 and a free port.

usage: test_servers.py MODE ROOT WORKDIR
  MODE: ftp | ftps | drop | slow | vanish | nosize | silent | sftp
    drop: the session ends during a STOR; slow: 64 KB/s uploads;
    vanish: stored files are removed at once; nosize: SIZE is not
    understood; silent: never answers
  ROOT: the directory the user "kv" (password "secret") sees as "/"
  WORKDIR: where throwaway certificates and keys are written
Prints "PORT n" (and for sftp "FINGERPRINT SHA256:...") and serves until
its standard input closes.

Every FTP server stores uploads sent in ASCII mode with each LF written as
CR LF, as some servers do (a CR LF arrives as CR CR LF). A file named in
WORKDIR/cuts (lines "name TAB count") is kept only up to 114688 bytes the
next count times it is stored, while the server reports the transfer
complete.
"""
import os
import sys
import threading
import warnings

warnings.filterwarnings("ignore")

USER, PASSWORD = "kv", "secret"


def stop_when_stdin_closes():
    def watch():
        sys.stdin.read()
        os._exit(0)
    threading.Thread(target=watch, daemon=True).start()


def make_certificate(workdir):
    """A throwaway CA and a server certificate for 127.0.0.1 signed by it."""
    from OpenSSL import crypto

    def key():
        k = crypto.PKey()
        k.generate_key(crypto.TYPE_RSA, 2048)
        return k

    ca_key = key()
    ca = crypto.X509()
    ca.get_subject().CN = "Kestrelview Test CA"
    ca.set_serial_number(1)
    ca.gmtime_adj_notBefore(-60)
    ca.gmtime_adj_notAfter(3600)
    ca.set_issuer(ca.get_subject())
    ca.set_pubkey(ca_key)
    ca.add_extensions([crypto.X509Extension(b"basicConstraints", True, b"CA:TRUE"),
                       crypto.X509Extension(b"keyUsage", True, b"keyCertSign, cRLSign")])
    ca.sign(ca_key, "sha256")

    server_key = key()
    cert = crypto.X509()
    cert.get_subject().CN = "127.0.0.1"
    cert.set_serial_number(2)
    cert.gmtime_adj_notBefore(-60)
    cert.gmtime_adj_notAfter(3600)
    cert.set_issuer(ca.get_subject())
    cert.set_pubkey(server_key)
    cert.add_extensions([crypto.X509Extension(b"subjectAltName", False, b"IP:127.0.0.1")])
    cert.sign(ca_key, "sha256")

    ca_file = os.path.join(workdir, "ca.pem")
    server_file = os.path.join(workdir, "server.pem")
    with open(ca_file, "wb") as f:
        f.write(crypto.dump_certificate(crypto.FILETYPE_PEM, ca))
    with open(server_file, "wb") as f:
        f.write(crypto.dump_certificate(crypto.FILETYPE_PEM, cert))
        f.write(crypto.dump_privatekey(crypto.FILETYPE_PEM, server_key))
    return server_file


def cut_asked(workdir, path):
    """Whether WORKDIR/cuts asks to cut this store of the file short."""
    control = os.path.join(workdir, "cuts")
    try:
        with open(control) as f:
            lines = f.read().splitlines()
    except FileNotFoundError:
        return False
    cut = False
    kept = []
    for line in lines:
        name, count = line.rsplit("\t", 1)
        count = int(count)
        if count > 0 and name == os.path.basename(path) and not cut:
            cut = True
            count -= 1
        kept.append("%s\t%d" % (name, count))
    with open(control, "w") as f:
        f.write("".join(line + "\n" for line in kept))
    return cut


CUT_AT = 114688


def served(dtp, workdir):
    """The data handler with uploads stored as the tests want them: ASCII
    ones with each LF written as CR LF, as some servers do; a file named in
    WORKDIR/cuts kept only up to CUT_AT bytes, the transfer still reported
    complete."""
    class ServedDTP(dtp):
        def enable_receiving(self, type, cmd):
            super().enable_receiving(type, cmd)
            wrappers = []
            if type == "a":
                wrappers.append(lambda chunk: chunk.replace(b"\n", b"\r\n"))
            if self.file_obj is not None and cut_asked(workdir, self.file_obj.name):
                kept = [0]

                def cut(chunk):
                    room = max(0, CUT_AT - kept[0])
                    kept[0] += len(chunk)
                    return chunk[:room]

                wrappers.append(cut)
            if wrappers:
                def wrap(chunk):
                    for w in wrappers:
                        chunk = w(chunk)
                    return chunk

                self._data_wrapper = wrap

    return ServedDTP


def serve_ftp(mode, root, workdir):
    from pyftpdlib.authorizers import DummyAuthorizer
    from pyftpdlib.handlers import DTPHandler, FTPHandler, ThrottledDTPHandler, TLS_FTPHandler
    from pyftpdlib.servers import FTPServer

    authorizer = DummyAuthorizer()
    authorizer.add_user(USER, PASSWORD, root, perm="elradfmwMT")

    if mode == "ftps":
        from pyftpdlib.handlers import TLS_DTPHandler

        class EarlyHandshakeDTP(TLS_DTPHandler):
            # libcurl starts the data connection's TLS handshake before it
            # sends the transfer command; without this the handler takes
            # the early bytes for a dropped connection.
            def readable(self):
                if self._ssl_accepting:
                    return True
                return super().readable()

        handler = type("TlsHandler", (TLS_FTPHandler,), {})
        handler.dtp_handler = EarlyHandshakeDTP
        handler.certfile = make_certificate(workdir)
        handler.tls_control_required = True
        handler.tls_data_required = True
    elif mode == "drop":
        class DroppingDTP(DTPHandler):
            # Drops the whole session once a STOR has received its first bytes.
            def handle_read(self):
                super().handle_read()
                if self.receive and self.tot_bytes_received > 0:
                    self.cmd_channel.close()

            handle_read_event = handle_read

        handler = type("DroppingHandler", (FTPHandler,), {})
        handler.dtp_handler = DroppingDTP
    elif mode == "slow":
        class SlowDTP(ThrottledDTPHandler):
            read_limit = 64 * 1024

        handler = type("SlowHandler", (FTPHandler,), {})
        handler.dtp_handler = SlowDTP
    elif mode == "vanish":
        def vanish(self, file):
            os.remove(file)

        handler = type("VanishingHandler", (FTPHandler,), {"on_file_received": vanish})
    elif mode == "nosize":
        def refuse_size(self, path):
            self.respond("502 Command not implemented.")

        handler = type("NoSizeHandler", (FTPHandler,), {"ftp_SIZE": refuse_size})
    else:
        handler = type("PlainHandler", (FTPHandler,), {})
    handler.dtp_handler = served(handler.dtp_handler, workdir)
    handler.authorizer = authorizer
    handler.permit_foreign_addresses = False
    handler.auth_failed_timeout = 0.1  # the 530 after a wrong password at once
    server = FTPServer(("127.0.0.1", 0), handler)
    print("PORT %d" % server.socket.getsockname()[1], flush=True)
    stop_when_stdin_closes()
    server.serve_forever(timeout=0.2)


def serve_sftp(root, workdir):
    import asyncio
    import asyncssh

    key = asyncssh.generate_private_key("ecdsa-sha2-nistp256")

    class Server(asyncssh.SSHServer):
        def begin_auth(self, username):
            return True

        def password_auth_supported(self):
            return True

        def validate_password(self, username, password):
            return username == USER and password == PASSWORD

    def sftp_factory(chan):
        return asyncssh.SFTPServer(chan, chroot=root)

    async def main():
        server = await asyncssh.listen("127.0.0.1", 0, server_host_keys=[key], server_factory=Server,
                                       sftp_factory=sftp_factory, allow_scp=False)
        port = server.sockets[0].getsockname()[1]
        print("PORT %d" % port, flush=True)
        print("FINGERPRINT %s" % key.get_fingerprint("sha256"), flush=True)
        stop_when_stdin_closes()
        await asyncio.Event().wait()

    asyncio.run(main())


def serve_silent():
    import socket

    server = socket.socket()
    server.bind(("127.0.0.1", 0))
    server.listen(5)
    print("PORT %d" % server.getsockname()[1], flush=True)
    stop_when_stdin_closes()
    held = []
    while True:
        held.append(server.accept()[0])


if __name__ == "__main__":
    mode, root, workdir = sys.argv[1:4]
    if mode == "silent":
        serve_silent()
    elif mode == "sftp":
        serve_sftp(root, workdir)
    else:
        serve_ftp(mode, root, workdir)
