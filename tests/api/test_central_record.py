"""The central record through the real program, against a real PostgreSQL 15 and a real
rsyslogd started here: jobs reach both; rows are checked with psql and lines in
rsyslog's file; receivers stopped during jobs and then started get every record exactly
once; a kill -9 with records waiting loses none; a resend after a crash adds no row; the
INSERT-only role and the trigger refuse changes; the README's SQL is what runs; and the
password is never in settings.json, a reply, or the program's output."""
import base64
import hashlib
import json
import os
import re
import shutil
import signal
import stat
import tempfile
import time
import unittest

from central_servers import DATABASE, Postgres, Rsyslog, make_certificates, missing_receivers
from harness import Program, request

README = os.path.join(os.path.dirname(__file__), "..", "..", "README.md")
WRITER = "vorn_writer"
PASSWORD = "Pw-7f3a9c'\" ;host=evil"  # quotes and a keyword: must reach libpq as one value


def readme_sql(marker):
    with open(README, encoding="utf-8") as f:
        found = re.search(r"<!-- %s:[^>]*-->\n```sql\n(.*?)\n```\n" % marker, f.read(), re.S)
    if not found:
        raise AssertionError("the README has no %s block" % marker)
    return found.group(1)


def sd_param(line, name):
    found = re.search(r'\b%s="((?:[^"\\]|\\.)*)"' % name, line)
    return found.group(1) if found else None


@unittest.skipIf(missing_receivers(), missing_receivers() or "")
class CentralRecordTest(unittest.TestCase):
    def setUp(self):
        self.pg = Postgres()
        self.addCleanup(self.pg.close)
        self.pg.psql(readme_sql("central-record-schema"))
        # Set through psql's own quoting, so the test's password can hold anything.
        self.pg.psql("SELECT format('ALTER ROLE %%I PASSWORD %%L', '%s', :'pw') \\gexec" % WRITER,
                     variables=[("pw", PASSWORD)])
        self.syslog = Rsyslog()
        self.addCleanup(self.syslog.close)
        self.home = tempfile.mkdtemp(prefix="vorn-central-home-")
        self.addCleanup(shutil.rmtree, self.home, True)
        self.work = tempfile.mkdtemp(prefix="vorn-central-work-")
        self.addCleanup(shutil.rmtree, self.work, True)
        self.data = os.path.join(self.home, "VornShredder")
        self.program = None
        self.start_program()

    def start_program(self):
        self.program = Program(env={"XDG_DATA_HOME": self.home, "HOME": self.home,
                                    "COMPUTERNAME": "ws-0042"}).__enter__()
        self.addCleanup(self.program.__exit__, None, None, None)
        self.token = self.program.token()

    def post(self, target, body=""):
        return request("POST", target, body=body, headers={"X-CSRF-Token": self.token})

    def configure(self, password=PASSWORD):
        postgres = {"enabled": True, "host": self.pg.folder, "dbname": DATABASE, "user": WRITER,
                    "sslmode": "disable"}
        if password is not None:
            postgres["password"] = password
        settings = {"operator_name": "Ann", "central_record": {
            "postgresql": postgres,
            "syslog": {"enabled": True, "host": "127.0.0.1", "port": self.syslog.port, "transport": "tcp"}}}
        return self.post("/api/settings", json.dumps(settings))

    def shred(self, name="file.txt"):
        path = os.path.join(self.work, name)
        with open(path, "wb") as f:
            f.write(os.urandom(3000))
        self.assertEqual(self.post("/api/shred", json.dumps({"paths": [path]})).json(), {"status": "started"})
        deadline = time.time() + 30
        while True:
            status = request("GET", "/api/status").json()
            if not status["is_running"]:
                break
            self.assertLess(time.time(), deadline)
            time.sleep(0.05)
        self.assertTrue(status["certificate_stored"], status)
        return status["certificate_id"]

    def central(self):
        return request("GET", "/api/central-record").json()

    def wait_until_sent(self, timeout=90):
        deadline = time.time() + timeout
        while self.central()["waiting"] != 0:
            self.assertLess(time.time(), deadline, self.central())
            time.sleep(0.2)

    def outbox_records(self):
        outbox = os.path.join(self.data, "outbox")
        return sorted(n for n in os.listdir(outbox) if n.endswith(".json")) if os.path.isdir(outbox) else []

    def log_lines(self):
        with open(os.path.join(self.data, "vault_log.jsonl"), encoding="utf-8") as f:
            return f.read().splitlines(keepends=True)

    def syslog_seqs(self, expected_count, timeout=20):
        """The seq of every event rsyslog wrote, once `expected_count` have arrived."""
        deadline = time.time() + timeout
        while len(self.syslog.lines()) < expected_count and time.time() < deadline:
            time.sleep(0.1)
        time.sleep(0.3)  # anything more that would arrive (a duplicate) has its chance
        return [int(sd_param(line, "seq")) for line in self.syslog.lines()]

    def entry_rows(self):
        return self.pg.rows("SELECT seq, log_line, coalesce(certificate_json, ''), coalesce(certificate_signature, ''),"
                            " installation, key_fingerprint FROM vorn_vault_entries ORDER BY seq")

    def test_jobs_reach_both_receivers_whole_and_the_password_stays_secret(self):
        reply = self.configure()
        self.assertTrue(reply.json()["success"], reply.text())
        ids = [self.shred("a.txt"), self.shred("b.txt")]
        self.assertTrue(self.post("/api/certificates/delete", json.dumps({"certificate_id": ids[0]})).json()["success"])
        self.wait_until_sent()
        lines = self.log_lines()
        self.assertGreaterEqual(len(lines), 3)

        rows = self.entry_rows()
        self.assertEqual([int(r[0]) for r in rows], list(range(1, len(lines) + 1)))
        with open(os.path.join(self.data, "signing_key.pub.pem"), "rb") as f:
            public_der = base64.b64decode(b"".join(l for l in f.read().splitlines() if not l.startswith(b"-----")))
        fingerprint = hashlib.sha256(public_der).hexdigest()
        for row, line in zip(rows, lines):
            seq, log_line, file_text, signature, installation, key = row
            self.assertEqual(log_line, line)
            self.assertEqual(installation, "ws-0042")
            self.assertEqual(key, fingerprint)
            entry = json.loads(line)
            if entry["event"] == "stored":
                self.assertEqual(hashlib.sha256(file_text.encode("utf-8")).hexdigest(), entry["file_sha256"])
                self.assertTrue(signature)
        kept = os.path.join(self.data, "certificates", "cert_%s.json" % ids[1])
        with open(kept, encoding="utf-8") as f, open(kept + ".sig", encoding="utf-8") as sig:
            stored = [r for r in rows if json.loads(r[1])["certificate_id"] == ids[1]]
            self.assertEqual(stored[0][2], f.read())
            self.assertEqual(stored[0][3], sig.read())
        with open(os.path.join(self.data, "vault_checkpoint.json"), encoding="utf-8") as f:
            checkpoint = f.read()
        with open(os.path.join(self.data, "vault_checkpoint.json.sig"), "rb") as f:
            checkpoint_sig = base64.b64encode(f.read()).decode()
        self.assertIn([str(len(lines)), checkpoint, checkpoint_sig],
                      self.pg.rows("SELECT size, checkpoint_text, checkpoint_signature FROM vorn_vault_checkpoints"))

        # The README's query: in order, no gap, every link chained.
        query = readme_sql("central-record-query")
        listed = self.pg.rows(query, variables=[("machine", "ws-0042")])
        self.assertEqual([(int(r[0]), r[5], r[6]) for r in listed], [(i, "", "t") for i in range(1, len(lines) + 1)])

        # syslog: one event per entry, each naming its entry.
        self.assertEqual(self.syslog_seqs(len(lines)), list(range(1, len(lines) + 1)))
        for event, line in zip(self.syslog.lines(), lines):
            entry = json.loads(line)
            self.assertRegex(event, r"^<10[89]>1 \S+ ws-0042 vorn-shredder - %s \[vorn@32473 " % entry["event"])
            self.assertEqual(sd_param(event, "certificate_id"), entry["certificate_id"])
            self.assertEqual(sd_param(event, "file_sha256"), entry["file_sha256"])
        self.assertEqual(sd_param(self.syslog.lines()[-1], "checkpoint_head"), json.loads(checkpoint)["head"])

        # The password: only in its 0600 file.
        password_file = os.path.join(self.data, "central_record_postgresql.password")
        with open(password_file, encoding="utf-8") as f:
            self.assertEqual(f.read(), PASSWORD)
        self.assertEqual(stat.S_IMODE(os.stat(password_file).st_mode), 0o600)
        self.assertEqual(self.outbox_records(), [], "all confirmed")
        with open(os.path.join(self.data, "settings.json"), encoding="utf-8") as f:
            self.assertNotIn(PASSWORD, f.read())
        shown = request("GET", "/api/settings")
        self.assertNotIn("Pw-7f3a9c", shown.text())
        self.assertNotIn("Pw-7f3a9c", reply.text())
        self.assertIs(shown.json()["central_record"]["postgresql"]["password_set"], True)
        # A save without the member keeps it; an empty one removes it.
        self.assertTrue(self.configure(password=None).json()["success"])
        self.assertTrue(os.path.exists(password_file))
        self.assertIs(self.configure(password="").json()["settings"]["central_record"]["postgresql"]["password_set"],
                      False)
        self.assertFalse(os.path.exists(password_file))
        self.program.stop()
        self.assertNotIn("Pw-7f3a9c", self.program.stdout() + self.program.stderr())

    def test_the_table_only_grows_and_the_readme_query_names_a_gap(self):
        self.configure()
        for name in ("a", "b", "c"):
            self.shred(name)
        self.wait_until_sent()
        # The program's role may insert only.
        for sql in ("UPDATE vorn_vault_entries SET event = 'x'", "DELETE FROM vorn_vault_entries",
                    "UPDATE vorn_vault_checkpoints SET head = 'x'", "SELECT count(*) FROM vorn_vault_entries"):
            done = self.pg.psql(sql, user=WRITER, password=PASSWORD, check=False)
            self.assertNotEqual(done.returncode, 0, sql)
            self.assertIn("permission denied", done.stderr, sql)
        # Even the owner meets the trigger.
        for sql in ("DELETE FROM vorn_vault_entries WHERE seq = 2", "UPDATE vorn_vault_entries SET event = 'x'",
                    "TRUNCATE vorn_vault_checkpoints"):
            done = self.pg.psql(sql, check=False)
            self.assertIn("only grows", done.stderr, sql)
        self.assertEqual(self.pg.rows("SELECT count(*) FROM vorn_vault_entries"), [["3"]])
        # A superuser who drops the guard to edit an entry breaks the next one's link...
        query = readme_sql("central-record-query")
        self.pg.psql("ALTER TABLE vorn_vault_entries DISABLE TRIGGER vorn_vault_entries_only_grow;"
                     "UPDATE vorn_vault_entries SET log_line = replace(log_line, '\"stored\"', '\"present\"'),"
                     " event = 'present' WHERE seq = 1")
        listed = self.pg.rows(query, variables=[("machine", "ws-0042")])
        self.assertEqual([(r[0], r[2], r[5], r[6]) for r in listed],
                         [("1", "present", "", "t"), ("2", "stored", "", "f"), ("3", "stored", "", "t")])
        # ...and one who removes a row leaves a gap the query names.
        self.pg.psql("DELETE FROM vorn_vault_entries WHERE seq = 2")
        listed = self.pg.rows(query, variables=[("machine", "ws-0042")])
        self.assertEqual([(r[0], r[5], r[6]) for r in listed],
                         [("1", "", "t"), ("3", "GAP: 1 missing before this entry", "f")])
        self.assertEqual(self.pg.rows(readme_sql("central-record-query"), variables=[("machine", "other")]), [])

    def test_receivers_down_during_jobs_get_every_record_exactly_once(self):
        self.configure()
        self.pg.stop()
        self.syslog.stop()
        ids = [self.shred("f%d" % i) for i in range(4)]
        entries = len(self.log_lines())
        state = self.central()
        self.assertEqual(state["waiting"], 2 * entries, state)
        self.assertEqual(request("GET", "/api/status").json()["central_records_waiting"], 2 * entries)
        self.assertTrue(state["postgresql"]["last_error"] and state["syslog"]["last_error"], state)
        self.assertNotIn("Pw-7f3a9c", json.dumps(state))
        # The vault was never held back.
        self.assertEqual(len([n for n in os.listdir(os.path.join(self.data, "certificates")) if n.endswith(".json")]),
                         len(ids))
        self.pg.start()
        self.syslog.start()
        self.wait_until_sent()
        self.assertEqual([int(r[0]) for r in self.entry_rows()], list(range(1, entries + 1)))
        self.assertEqual(self.syslog_seqs(entries), list(range(1, entries + 1)))

    def test_kill_9_with_records_waiting_loses_none_and_a_resend_adds_no_row(self):
        self.configure()
        self.pg.stop()
        self.syslog.stop()
        for i in range(3):
            self.shred("k%d" % i)
        entries = len(self.log_lines())
        outbox = os.path.join(self.data, "outbox")
        self.assertEqual(len(self.outbox_records()), 2 * entries)
        for name in os.listdir(outbox):
            self.assertEqual(stat.S_IMODE(os.stat(os.path.join(outbox, name)).st_mode), 0o600, name)
        self.assertEqual(stat.S_IMODE(os.stat(outbox).st_mode), 0o700)
        copies = {}
        for name in os.listdir(outbox):
            if name.startswith("postgresql-"):
                with open(os.path.join(outbox, name), "rb") as f:
                    copies[name] = f.read()
        # The last job's journal goes just after its end is reported; a kill before that
        # rebuilds a second record of the job at the next start, which is not what this
        # test is about.
        journal = os.path.join(self.data, "job_journal.jsonl")
        deadline = time.time() + 10
        while os.path.exists(journal):
            self.assertLess(time.time(), deadline, "the last job's journal stayed")
            time.sleep(0.02)
        self.program.stop(signal.SIGKILL)
        self.pg.start()
        self.syslog.start()
        self.assertEqual(len(self.outbox_records()), 2 * entries, "the kill took nothing from the outbox")
        self.start_program()
        self.wait_until_sent()
        self.assertEqual([int(r[0]) for r in self.entry_rows()], list(range(1, entries + 1)))
        self.assertEqual(self.syslog_seqs(entries), list(range(1, entries + 1)))

        # A crash between COMMIT and the removal leaves sent records in the outbox: sent
        # again after the restart, they add nothing.
        self.program.stop(signal.SIGKILL)
        for name, content in copies.items():
            with open(os.path.join(outbox, name), "wb") as f:
                f.write(content)
        received = self.pg.rows("SELECT seq, received_at FROM vorn_vault_entries ORDER BY seq")
        self.start_program()
        self.wait_until_sent()
        self.assertEqual([n for n in os.listdir(outbox) if n.startswith("postgresql-")], [], "taken as sent")
        self.assertEqual(self.pg.rows("SELECT seq, received_at FROM vorn_vault_entries ORDER BY seq"), received)
        self.assertEqual(self.pg.rows("SELECT count(*) FROM vorn_vault_checkpoints"), [[str(entries)]])

    def test_a_receiver_enabled_later_gets_the_history_from_entry_one(self):
        self.shred("early1")
        self.shred("early2")
        # Enabled while the program runs: the next append brings the earlier entries first.
        self.configure()
        self.shred("late")
        self.wait_until_sent()
        self.assertEqual([int(r[0]) for r in self.entry_rows()], [1, 2, 3])
        self.assertEqual(self.syslog_seqs(3), [1, 2, 3])
        # Turned off, two more jobs, then on again while the program is down: the next
        # start queues them from the log before any job runs.
        self.assertTrue(self.post("/api/settings", json.dumps({"central_record": {}})).json()["success"])
        self.shred("off1")
        self.shred("off2")
        self.program.stop()
        with open(os.path.join(self.data, "settings.json"), "w", encoding="utf-8") as f:
            json.dump({"central_record": {
                "postgresql": {"enabled": True, "host": self.pg.folder, "dbname": DATABASE, "user": WRITER,
                               "sslmode": "disable"},
                "syslog": {"enabled": True, "host": "127.0.0.1", "port": self.syslog.port, "transport": "tcp"}}}, f)
        self.start_program()
        self.wait_until_sent()
        self.assertEqual([int(r[0]) for r in self.entry_rows()], [1, 2, 3, 4, 5])
        self.assertEqual(self.syslog_seqs(5), [1, 2, 3, 4, 5])
        listed = self.pg.rows(readme_sql("central-record-query"), variables=[("machine", "ws-0042")])
        self.assertEqual([(r[5], r[6]) for r in listed], [("", "t")] * 5)

    def test_syslog_over_tls_sends_only_to_the_certified_server(self):
        certs = make_certificates(self.work)
        tls = Rsyslog(port=10515, tls=(certs["ca.pem"], certs["server.pem"], certs["server.key"]))
        self.addCleanup(tls.close)

        def use(host, ca_file):
            settings = {"central_record": {"syslog": {"enabled": True, "host": host, "port": tls.port,
                                                      "transport": "tls", "ca_file": ca_file}}}
            self.assertTrue(self.post("/api/settings", json.dumps(settings)).json()["success"])

        def refused(text):
            deadline = time.time() + 30
            while text not in self.central()["syslog"]["last_error"]:
                self.assertLess(time.time(), deadline, self.central())
                time.sleep(0.2)
            self.assertEqual(self.central()["syslog"]["waiting"], 1)
            self.assertEqual(tls.lines(), [])

        use("127.0.0.1", certs["other_ca.pem"])  # a server this CA never certified
        self.shred("t0")
        refused("certificate was refused")
        use("localhost", certs["ca.pem"])  # the right CA, but the certificate names another host
        refused("certificate was refused (hostname mismatch)")
        use("siem.test", certs["ca.pem"])  # the certified name does not resolve here
        refused("cannot resolve siem.test")
        use("127.0.0.1", certs["ca.pem"])
        self.wait_until_sent()
        self.shred("t1")
        self.wait_until_sent()
        deadline = time.time() + 10
        while len(tls.lines()) < 2 and time.time() < deadline:
            time.sleep(0.1)
        self.assertEqual([int(sd_param(line, "seq")) for line in tls.lines()], [1, 2])
        self.assertEqual(self.pg.rows("SELECT count(*) FROM vorn_vault_entries"), [["0"]], "PostgreSQL is off")

    def test_postgresql_over_tls_with_verify_full_reaches_only_the_certified_server(self):
        certs = make_certificates(self.work)
        secure = Postgres(tls=(certs["server.pem"], certs["server.key"]))
        self.addCleanup(secure.close)
        secure.psql(readme_sql("central-record-schema"))
        secure.psql("SELECT format('ALTER ROLE %%I PASSWORD %%L', '%s', :'pw') \\gexec" % WRITER,
                    variables=[("pw", PASSWORD)])

        def use(host, ca_file):
            settings = {"central_record": {"postgresql": {
                "enabled": True, "host": host, "port": 5432, "dbname": DATABASE, "user": WRITER,
                "sslmode": "verify-full", "ca_file": ca_file, "password": PASSWORD}}}
            self.assertTrue(self.post("/api/settings", json.dumps(settings)).json()["success"])

        def refused(text):
            deadline = time.time() + 30
            while text not in self.central()["postgresql"]["last_error"]:
                self.assertLess(time.time(), deadline, self.central())
                time.sleep(0.2)
            self.assertEqual(secure.rows("SELECT count(*) FROM vorn_vault_entries"), [["0"]])

        use("127.0.0.1", certs["other_ca.pem"])
        self.shred("s0")
        refused("certificate verify failed")
        use("localhost", certs["ca.pem"])
        refused('does not match host name "localhost"')
        use("127.0.0.1", certs["ca.pem"])
        self.wait_until_sent()
        self.assertEqual(secure.rows("SELECT seq FROM vorn_vault_entries"), [["1"]])
        # The program's session went over TLS.
        self.assertEqual(secure.rows("SELECT s.ssl FROM pg_stat_ssl s JOIN pg_stat_activity a USING (pid) "
                                     "WHERE a.application_name = 'vorn-shredder'"), [["t"]])

    def test_settings_are_checked_before_anything_is_saved(self):
        before = request("GET", "/api/settings").text()
        for section, named in [
            ({"postgresql": {"enabled": True, "host": "db host=x", "dbname": "a", "user": "u"}}, "postgresql.host"),
            ({"postgresql": {"sslmode": "verify-full sslrootcert=/x"}}, "postgresql.sslmode"),
            ({"postgresql": {"port": 70000}}, "postgresql.port"),
            ({"postgresql": {"password": 5}}, "postgresql.password"),
            ({"syslog": {"enabled": True, "host": "siem", "transport": "udp"}}, "syslog.transport"),
        ]:
            with self.subTest(named=named):
                reply = self.post("/api/settings", json.dumps({"central_record": section}))
                self.assertEqual(reply.json()["success"], False)
                self.assertIn(named, reply.json()["error"])
                self.assertEqual(request("GET", "/api/settings").text(), before)
        self.assertFalse(os.path.exists(os.path.join(self.data, "central_record_postgresql.password")))


if __name__ == "__main__":
    unittest.main()
