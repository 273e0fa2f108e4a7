"""The central record's figures, against a real PostgreSQL 15 and rsyslogd started here
(root, in a network namespace of its own: make bench-central, or tests/run_isolated.sh):

1. records per second into PostgreSQL: a vault of N certificates older than its log
   (one real job's certificate cloned under new ids) is opened with PostgreSQL enabled,
   so its N "present" entries are queued at start; the rate is read from the rows'
   received_at (the commit time of each batch), and the wall time to an empty outbox;
2. an outage: both receivers stopped for S seconds while M shred jobs run; the outbox is then counted
   and measured, the receivers started, and the time until it is empty is taken (the
   back-off reached during the outage is what delays the first try).

Usage: central_record.py [--records N] [--outage-jobs M] [--outage-seconds S]"""
import argparse
import json
import os
import shutil
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "api"))
os.environ.setdefault("VORN_BINARY", os.path.join(HERE, "..", "build", "vorn-shredder"))

from central_servers import DATABASE, Postgres, Rsyslog, missing_receivers  # noqa: E402
from harness import Program, request  # noqa: E402

README = os.path.join(HERE, "..", "README.md")
WRITER, PASSWORD = "vorn_writer", "bench-password"


def readme_schema():
    import re
    with open(README, encoding="utf-8") as f:
        return re.search(r"<!-- central-record-schema:[^>]*-->\n```sql\n(.*?)\n```\n", f.read(), re.S).group(1)


class Run:
    def __init__(self, home):
        self.home = home
        self.data = os.path.join(home, "VornShredder")
        self.program = None

    def start(self):
        self.program = Program(env={"XDG_DATA_HOME": self.home, "HOME": self.home, "COMPUTERNAME": "bench-ws"})
        self.program.__enter__()
        self.token = self.program.token()

    def stop(self):
        self.program.stop()
        self.program.__exit__(None, None, None)

    def post(self, target, body):
        return request("POST", target, body=json.dumps(body), headers={"X-CSRF-Token": self.token})

    def shred(self, folder, name):
        path = os.path.join(folder, name)
        with open(path, "wb") as f:
            f.write(os.urandom(4096))
        self.post("/api/shred", {"paths": [path]})
        while request("GET", "/api/status").json()["is_running"]:
            time.sleep(0.01)

    def waiting(self):
        return request("GET", "/api/central-record").json()

    def wait_until_empty(self, timeout=900):
        deadline = time.time() + timeout
        while self.waiting()["waiting"]:
            if time.time() > deadline:
                raise SystemExit("the outbox did not empty: %s" % self.waiting())
            time.sleep(0.05)


def settings(pg, syslog, with_password=True):
    postgres = {"enabled": True, "host": pg.folder, "dbname": DATABASE, "user": WRITER, "sslmode": "disable"}
    if with_password:
        postgres["password"] = PASSWORD
    return {"central_record": {"postgresql": postgres, "syslog": {
        "enabled": syslog is not None, "host": "127.0.0.1", "port": syslog.port if syslog else 10514,
        "transport": "tcp"}}}


def folder_bytes(folder):
    return sum(os.path.getsize(os.path.join(folder, n)) for n in os.listdir(folder) if n.endswith(".json"))


def rate_into_postgres(work, pg, records):
    run = Run(os.path.join(work, "rate"))
    os.makedirs(run.home)
    run.start()
    run.post("/api/settings", settings(pg, None))
    run.shred(work, "template.txt")
    run.wait_until_empty()
    run.stop()
    vault = os.path.join(run.data, "certificates")
    (template_name,) = [n for n in os.listdir(vault) if n.endswith(".json")]
    template_id = template_name[len("cert_"):-len(".json")]
    with open(os.path.join(vault, template_name), encoding="utf-8") as f:
        text = f.read()
    for i in range(records):
        new_id = "VS-20260101-000000-BENCH%07d" % i
        with open(os.path.join(vault, "cert_%s.json" % new_id), "w", encoding="utf-8") as f:
            f.write(text.replace(template_id, new_id))
    # A vault older than its log: the next start begins the log with a "present" entry
    # for every file, queued for PostgreSQL like any other entry.
    for name in ("vault_log.jsonl", "vault_checkpoint.json", "vault_checkpoint.json.sig", "vault_index.json"):
        if os.path.exists(os.path.join(run.data, name)):
            os.remove(os.path.join(run.data, name))
    pg.psql("ALTER TABLE vorn_vault_entries DISABLE TRIGGER USER; DELETE FROM vorn_vault_entries;"
            "ALTER TABLE vorn_vault_entries ENABLE TRIGGER USER")
    started = time.time()
    run.start()
    queued_at = time.time()
    run.wait_until_empty()
    drained = time.time()
    (count, spread) = pg.rows("SELECT count(*), extract(epoch FROM max(received_at) - min(received_at)) "
                              "FROM vorn_vault_entries")[0]
    count, spread = int(count), float(spread)
    size = pg.rows("SELECT avg(length(certificate_json))::int FROM vorn_vault_entries")[0][0]
    run.stop()
    print(f"PostgreSQL: {count} records ({size} bytes of certificate JSON each, batches of 100, one COMMIT each)")
    print(f"  start-up that queued them: {queued_at - started:.1f} s ({count / (queued_at - started):.0f} records/s "
          f"into the outbox, each file flushed)")
    print(f"  committed between the first and last batch: {spread:.2f} s -> "
          f"{(count - 100) / spread if spread else float('inf'):.0f} records/s")
    print(f"  start of program to empty outbox: {drained - started:.1f} s")


def outage(work, pg, syslog, jobs, seconds):
    run = Run(os.path.join(work, "outage"))
    os.makedirs(run.home)
    run.start()
    run.post("/api/settings", settings(pg, syslog))
    pg.stop()
    syslog.stop()
    folder = os.path.join(work, "outage-files")
    os.makedirs(folder)
    began = time.time()
    for i in range(jobs):
        # Spread over the outage, as jobs of a working day would be.
        time.sleep(max(0.0, began + seconds * i / jobs - time.time()))
        run.shred(folder, "f%d" % i)
    time.sleep(max(0.0, began + seconds - time.time()))
    lasted = time.time() - began
    outbox = os.path.join(run.data, "outbox")
    files = len([n for n in os.listdir(outbox) if n.endswith(".json")])
    state = run.waiting()
    print(f"Outage: {jobs} jobs in {lasted:.0f} s with PostgreSQL and rsyslog down")
    print(f"  outbox: {files} files ({state['postgresql']['waiting']} PostgreSQL + {state['syslog']['waiting']} "
          f"syslog), {folder_bytes(outbox) / 1024:.0f} KiB; console: \"{state['waiting']} records waiting to be sent\"")
    print(f"  next try in: PostgreSQL {state['postgresql']['retry_in_seconds']:.0f} s, "
          f"syslog {state['syslog']['retry_in_seconds']:.0f} s (back-off doubles from 1 s to 5 min)")
    pg.start()
    syslog.start()
    back = time.time()
    run.wait_until_empty()
    print(f"  receivers back -> outbox empty after {time.time() - back:.1f} s "
          f"(rows {pg.rows('SELECT count(*) FROM vorn_vault_entries')[0][0]}, syslog lines {len(syslog.lines())})")
    run.stop()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--records", type=int, default=2000)
    parser.add_argument("--outage-jobs", type=int, default=100)
    parser.add_argument("--outage-seconds", type=float, default=120.0)
    arguments = parser.parse_args()
    why = missing_receivers()
    if why:
        raise SystemExit("cannot run: " + why)
    work = tempfile.mkdtemp(prefix="vorn-bench-central-")
    pg = Postgres()
    syslog = Rsyslog()
    try:
        pg.psql(readme_schema())
        pg.psql(f"ALTER ROLE {WRITER} PASSWORD '{PASSWORD}'")
        rate_into_postgres(work, pg, arguments.records)
        pg.psql("ALTER TABLE vorn_vault_entries DISABLE TRIGGER USER; DELETE FROM vorn_vault_entries;"
                "ALTER TABLE vorn_vault_entries ENABLE TRIGGER USER;"
                "ALTER TABLE vorn_vault_checkpoints DISABLE TRIGGER USER; DELETE FROM vorn_vault_checkpoints;"
                "ALTER TABLE vorn_vault_checkpoints ENABLE TRIGGER USER")
        outage(work, pg, syslog, arguments.outage_jobs, arguments.outage_seconds)
    finally:
        pg.close()
        syslog.close()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
