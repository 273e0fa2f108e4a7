"""The files a package installs beside the program: the manual page read by man and groff,
the bash completion run by bash with Debian's bash-completion, the metainfo and the .desktop
entry checked by their own validators. Each is checked by the real tool, skipped without it."""
import os
import re
import shutil
import subprocess
import tempfile
import unittest

from harness import BINARY

SOURCE = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
DATA = os.path.join(SOURCE, "data")
MAN_PAGE = os.path.join(DATA, "vorn-shredder.1")
COMPLETION = os.path.join(DATA, "vorn-shredder.bash-completion")
BASH_COMPLETION = "/usr/share/bash-completion/bash_completion"


def need(tool):
    if shutil.which(tool) is None:
        raise unittest.SkipTest("%s is not installed" % tool)


def options_in(help_text):
    """The options a help text names, "--[no-]trim" as both spellings."""
    found = set(re.findall(r"--[a-z][a-z-]*", help_text))
    for name in re.findall(r"--\[no-\]([a-z][a-z-]*)", help_text):
        found |= {"--" + name, "--no-" + name}
    return found


def run(*command, env=None):
    return subprocess.run(command, capture_output=True, text=True, env=env, timeout=60)


class ManPage(unittest.TestCase):
    def test_renders_without_warnings(self):
        need("man")
        need("groff")
        env = dict(os.environ, MANWIDTH="80", LC_ALL="C.UTF-8")
        rendered = run("man", "--warnings", "-l", MAN_PAGE, env=env)
        self.assertEqual(rendered.returncode, 0, rendered.stderr)
        self.assertEqual(rendered.stderr, "", "man warned")
        strict = run("groff", "-man", "-ww", "-z", MAN_PAGE)
        self.assertEqual((strict.returncode, strict.stderr), (0, ""))
        self.assertIn("SYNOPSIS", rendered.stdout)

    def test_names_every_verb_option_and_exit_status(self):
        need("man")
        text = run("man", "-l", MAN_PAGE, env=dict(os.environ, MANWIDTH="200", LC_ALL="C.UTF-8")).stdout
        # man may hyphenate or use a Unicode hyphen; the page is compared as plain words.
        text = text.replace("\u2010", "-").replace("\u2212", "-")
        # The program's own help is where the verbs and options come from.
        help_words = set()
        for verb in ("", "shred", "wipe-free-space", "wipe-volume", "certificates", "verify", "serve"):
            shown = run(BINARY, *([verb] if verb else []), "--help")
            self.assertEqual(shown.returncode, 0, (verb, shown.stderr))
            help_words |= options_in(shown.stdout)
            for command in re.findall(r"^  ([a-z][a-z-]+) ", shown.stdout, re.M):
                help_words.add(command)
        self.assertIn("--standard", help_words)
        missing = sorted(word for word in help_words if word not in text)
        self.assertEqual(missing, [], "in --help but not on the page")
        exit_section = text.split("EXIT STATUS", 1)[1].split("ENVIRONMENT", 1)[0]
        listed = re.findall(r"^ {7}(\d+)\s", exit_section, re.M)
        header = open(os.path.join(SOURCE, "src", "cli", "exit_codes.hpp")).read()
        codes = re.findall(r"kExit\w+ = (\d+);", header)
        self.assertEqual(listed, codes)
        for folder in ("XDG_DATA_HOME", "VornShredder", "certificates/", "127.0.0.1:8899"):
            self.assertIn(folder, text)


class Completion(unittest.TestCase):
    """Completes as bash does: COMP_WORDS split at '=' like readline, then the function."""

    def complete(self, line):
        need("bash")
        if not os.path.exists(BASH_COMPLETION):
            self.skipTest("bash-completion is not installed")
        script = r"""
source %s
source "$1"
complete -p vorn-shredder >/dev/null || exit 3
line="$2"
COMP_LINE="$line"; COMP_POINT=${#line}
read -r -a COMP_WORDS <<< "$line"
[[ "$line" == *" " ]] && COMP_WORDS+=("")
# readline splits at '=' (COMP_WORDBREAKS): --progress=j is three words.
split=()
for w in "${COMP_WORDS[@]}"; do
  if [[ $w == --*=* ]]; then split+=("${w%%%%=*}" "=" "${w#*=}"); else split+=("$w"); fi
done
COMP_WORDS=("${split[@]}")
COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
_vorn_shredder vorn-shredder "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
printf '%%s\n' "${COMPREPLY[@]}"
""" % BASH_COMPLETION
        done = run("bash", "-c", script, "bash", COMPLETION, line)
        self.assertEqual(done.returncode, 0, done.stderr)
        return sorted(filter(None, done.stdout.split("\n")))

    def test_completes_verbs_options_and_values(self):
        cases = [
            ("vorn-shredder ", ["--help", "--version", "certificates", "help", "serve", "shred", "verify",
                                "wipe-free-space", "wipe-volume"]),
            ("vorn-shredder wi", ["wipe-free-space", "wipe-volume"]),
            ("vorn-shredder shred --no-", ["--no-follow-up-wipe", "--no-rename", "--no-trim", "--no-verify"]),
            ("vorn-shredder shred --standard dod", ["dod_3pass", "dod_7pass"]),
            ("vorn-shredder shred --progress=j", ["jsonl"]),
            ("vorn-shredder wipe-volume --s", ["--standard"]),
            ("vorn-shredder wipe-free-space --", ["--help", "--json", "--progress=", "--yes"]),
            ("vorn-shredder certificates ", ["--help", "export", "list", "show", "verify-vault"]),
            ("vorn-shredder certificates export 42 --format ", ["csv", "html", "json", "sig"]),
            ("vorn-shredder certificates list --", ["--help", "--json"]),
            ("vorn-shredder verify --t", ["--trusted-key"]),
            ("vorn-shredder serve --", ["--help"]),
        ]
        for line, expected in cases:
            with self.subTest(line=line):
                self.assertEqual(self.complete(line), expected)

    def test_every_option_it_offers_is_one_the_program_takes(self):
        for verb in ("shred", "wipe-free-space", "wipe-volume", "verify", "serve"):
            with self.subTest(verb=verb):
                offered = {o.rstrip("=") for o in self.complete("vorn-shredder %s --" % verb)}
                shown = run(BINARY, verb, "--help").stdout
                taken = options_in(shown) | {"--help"}
                self.assertEqual(offered, taken)

    def test_standards_are_the_catalogues(self):
        offered = set(self.complete("vorn-shredder shred --standard "))
        # An unknown standard is refused with the list of known ones.
        with tempfile.TemporaryDirectory(prefix="vorn-completion-") as home:
            refused = run(BINARY, "shred", "--standard", "no_such", "--dry-run", os.path.join(home, "absent"),
                          env={"PATH": os.environ.get("PATH", ""), "HOME": home, "XDG_DATA_HOME": home})
        known = re.search(r"one of: ([a-z0-9_, ]+)", refused.stderr)
        self.assertIsNotNone(known, refused.stderr)
        self.assertEqual(offered, {k.strip() for k in known.group(1).split(",")})


class DesktopMetadata(unittest.TestCase):
    def test_desktop_entry_is_valid(self):
        need("desktop-file-validate")
        checked = run("desktop-file-validate", os.path.join(DATA, "vorn-shredder.desktop"))
        self.assertEqual((checked.returncode, checked.stdout + checked.stderr), (0, ""))

    def test_metainfo_is_valid_and_launches_the_desktop_entry(self):
        need("appstreamcli")
        metainfo = os.path.join(DATA, "vorn-shredder.metainfo.xml")
        checked = run("appstreamcli", "validate", "--no-net", "--no-color", metainfo)
        findings = re.findall(r"^([EWI]): \S+: (\S+)", checked.stdout, re.M)
        self.assertTrue(checked.stdout.strip(), checked.stderr)
        # The one warning kept: the id is the .desktop file's name, not a reverse domain name.
        serious = [tag for level, tag in findings if level in "EW" and tag != "cid-desktopapp-is-not-rdns"]
        self.assertEqual(serious, [], checked.stdout)
        text = open(metainfo).read()
        self.assertIn('<launchable type="desktop-id">vorn-shredder.desktop</launchable>', text)
        version = re.search(r'kProductVersion = "([^"]+)"',
                            open(os.path.join(SOURCE, "src", "app", "program_constants.hpp")).read()).group(1)
        self.assertIn('<release version="%s"' % version, text)


if __name__ == "__main__":
    unittest.main()
