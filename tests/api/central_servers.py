"""Real receivers for the central record, started in a temporary folder: PostgreSQL 15
(initdb + pg_ctl on a Unix socket; it refuses root, so it runs as the postgres account)
and rsyslogd with a TCP input writing every message to a file. Both need root (the
postgres account, a network namespace of the test's own for rsyslog's port)."""
import os
import shutil
import subprocess
import tempfile
import time
import socket

PG_BIN = "/usr/lib/postgresql/15/bin"
RSYSLOGD = "/usr/sbin/rsyslogd"
SUPERUSER = "vorn"
DATABASE = "audit"


def missing_receivers():
    """Why the receivers cannot run here, or None."""
    if os.geteuid() != 0:
        return "needs root (PostgreSQL runs as the postgres account)"
    for tool in (os.path.join(PG_BIN, "initdb"), os.path.join(PG_BIN, "pg_ctl"), shutil.which("psql"), RSYSLOGD):
        if not tool or not os.path.exists(tool):
            return "needs postgresql-15 and rsyslog (make deps)"
    try:
        import pwd
        pwd.getpwnam("postgres")
    except KeyError:
        return "needs the postgres account (postgresql-15)"
    return None


class Postgres:
    """A cluster in its own folder; `folder` is also its socket folder. With `tls` (the
    server's certificate and key files) it also listens on 127.0.0.1:5432, TLS only."""

    def __init__(self, tls=None):
        self.folder = tempfile.mkdtemp(prefix="vorn-pg-")
        os.chmod(self.folder, 0o755)
        shutil.chown(self.folder, "postgres", "postgres")
        self.data = os.path.join(self.folder, "data")
        self._as_postgres(os.path.join(PG_BIN, "initdb"), "-D", self.data, "-A", "trust", "-U", SUPERUSER)
        # The superuser by trust (the test's own psql); every other role by password.
        with open(os.path.join(self.data, "pg_hba.conf"), "w") as f:
            f.write(f"local all {SUPERUSER} trust\nlocal all all scram-sha-256\n")
            if tls:
                f.write("hostssl all all 127.0.0.1/32 scram-sha-256\n")
        self.options = f"-k {self.folder} -c listen_addresses=''"
        if tls:
            for source, name in zip(tls, ("server.crt", "server.key")):
                target = os.path.join(self.data, name)
                shutil.copyfile(source, target)
                os.chmod(target, 0o600)
                shutil.chown(target, "postgres", "postgres")
            self.options = f"-k {self.folder} -c listen_addresses=127.0.0.1 -c ssl=on"
        self.start()
        self.psql("CREATE DATABASE " + DATABASE, database="postgres")

    def _as_postgres(self, *command):
        subprocess.run(["runuser", "-u", "postgres", "--", *command], check=True, capture_output=True, timeout=60)

    def start(self):
        self._as_postgres(os.path.join(PG_BIN, "pg_ctl"), "-D", self.data, "-l", os.path.join(self.folder, "log"),
                          "-o", self.options, "-w", "start")

    def stop(self):
        self._as_postgres(os.path.join(PG_BIN, "pg_ctl"), "-D", self.data, "-m", "fast", "-w", "stop")

    def close(self):
        try:
            self.stop()
        except subprocess.CalledProcessError:
            pass
        shutil.rmtree(self.folder, ignore_errors=True)

    def psql(self, sql, user=SUPERUSER, password=None, database=DATABASE, variables=(), check=True):
        """Runs `sql` with the real psql; returns the completed process (CSV rows, no header)."""
        env = dict(os.environ)
        if password is not None:
            env["PGPASSWORD"] = password
        command = ["psql", "-X", "-q", "--csv", "-t", "-v", "ON_ERROR_STOP=1", "-h", self.folder,
                   "-U", user, "-d", database]
        for name, value in variables:
            command += ["-v", f"{name}={value}"]
        done = subprocess.run(command, input=sql, capture_output=True, text=True, env=env, timeout=60)
        if check and done.returncode != 0:
            raise AssertionError("psql failed: " + done.stderr)
        return done

    def rows(self, sql, **options):
        """The rows as lists of text, read with Python's csv module (values may hold newlines)."""
        import csv
        import io
        return list(csv.reader(io.StringIO(self.psql(sql, **options).stdout, newline="")))


def make_certificates(folder):
    """A CA, a server certificate it issued for IP 127.0.0.1 and the name siem.test, and a
    second CA that issued nothing here; with the real openssl. Returns their paths."""
    def run(*arguments):
        subprocess.run(["openssl", *arguments], check=True, capture_output=True, timeout=60)
    paths = {name: os.path.join(folder, name) for name in
             ("ca.pem", "ca.key", "other_ca.pem", "other_ca.key", "server.pem", "server.key", "server.csr", "ext")}
    for ca in ("ca", "other_ca"):
        run("req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-days", "2",
            "-subj", "/CN=Test " + ca, "-keyout", paths[ca + ".key"], "-out", paths[ca + ".pem"])
    run("req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-subj", "/CN=siem",
        "-keyout", paths["server.key"], "-out", paths["server.csr"])
    with open(paths["ext"], "w") as f:
        f.write("subjectAltName=IP:127.0.0.1,DNS:siem.test\n")
    run("x509", "-req", "-in", paths["server.csr"], "-CA", paths["ca.pem"], "-CAkey", paths["ca.key"],
        "-CAcreateserial", "-days", "2", "-extfile", paths["ext"], "-out", paths["server.pem"])
    return paths


class Rsyslog:
    """rsyslogd with imtcp on 127.0.0.1:`port` (TLS through its openssl driver when `tls`
    names the CA, certificate and key files), each message's raw text as one line of `output`."""

    def __init__(self, port=10514, tls=None):
        self.port = port
        self.folder = tempfile.mkdtemp(prefix="vorn-rsyslog-")
        self.output = os.path.join(self.folder, "messages.log")
        self.config = os.path.join(self.folder, "rsyslog.conf")
        with open(self.config, "w") as f:
            if tls:
                ca, cert, key = tls
                f.write(f'global(workDirectory="{self.folder}" DefaultNetstreamDriver="ossl" '
                        f'DefaultNetstreamDriverCAFile="{ca}" DefaultNetstreamDriverCertFile="{cert}" '
                        f'DefaultNetstreamDriverKeyFile="{key}")\n'
                        'module(load="imtcp" StreamDriver.Name="ossl" StreamDriver.Mode="1" '
                        'StreamDriver.AuthMode="anon")\n')
            else:
                f.write(f'global(workDirectory="{self.folder}")\nmodule(load="imtcp")\n')
            f.write('template(name="raw" type="string" string="%rawmsg%\\n")\n'
                    f'input(type="imtcp" port="{port}" address="127.0.0.1")\n'
                    f'action(type="omfile" file="{self.output}" template="raw")\n')
        self.process = None
        self.start()

    def start(self):
        self.process = subprocess.Popen([RSYSLOGD, "-n", "-f", self.config, "-i", os.path.join(self.folder, "pid")],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.time() + 10
        while True:
            try:
                with socket.create_connection(("127.0.0.1", self.port), timeout=0.2):
                    return
            except OSError:
                if time.time() > deadline or self.process.poll() is not None:
                    raise RuntimeError("rsyslogd did not start listening")
                time.sleep(0.05)

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.terminate()
            self.process.wait(timeout=10)

    def close(self):
        self.stop()
        shutil.rmtree(self.folder, ignore_errors=True)

    def lines(self):
        try:
            with open(self.output, encoding="utf-8") as f:
                return f.read().splitlines()
        except FileNotFoundError:
            return []
