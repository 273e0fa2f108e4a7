// Help texts. The man page (data/vorn-shredder.1) says the same at more length.
#include "cli/help_texts.hpp"

#include <map>

#include "app/program_constants.hpp"

namespace vorn::cli {

std::string version_text() { return std::string(kProductName) + " " + kProductVersion + "\n"; }

std::string help_text(const std::string& verb) {
  static const std::map<std::string, std::string> kTexts = {
      {"shred",
       "Usage: vorn-shredder shred [options] PATH...\n"
       "Overwrite, verify, rename and delete each file and folder, then store a signed certificate.\n\n"
       "  --standard ID           sanitization standard (nist_clear, dod_3pass, dod_7pass, gutmann, ...);\n"
       "                          default: the saved settings' level\n"
       "  --verify, --no-verify   read back after the final pass (default: saved settings)\n"
       "  --rename, --no-rename   scramble names before deletion (default: saved settings)\n"
       "  --trim, --no-trim       ask solid-state volumes for TRIM afterwards (default: on)\n"
       "  --follow-up-wipe, --no-follow-up-wipe\n"
       "                          wipe the free space of copy-on-write volumes afterwards (default: on)\n"
       "  --dry-run               print the plan (items, bytes, volumes, what the storage means); destroy nothing\n"
       "  --yes                   do not ask; without it a terminal is asked to type SHRED\n"
       "  --json                  print one JSON document with the result\n"
       "  --progress=bar|jsonl|none\n"
       "                          progress on standard error (default: a bar on a terminal, else none)\n"},
      {"wipe-free-space",
       "Usage: vorn-shredder wipe-free-space [--yes] [--json] [--progress=MODE] FOLDER\n"
       "Fill the free space of the volume that holds FOLDER, then remove the fill; no file is touched.\n"},
      {"wipe-volume",
       "Usage: vorn-shredder wipe-volume --yes [--standard ID] [--[no-]trim] [--json] [--progress=MODE] MOUNT_POINT\n"
       "Destroy everything on a mounted volume (it stays mounted and keeps its file system), then\n"
       "its free space; one certificate. The volumes the console greys out are refused here too.\n"},
      {"certificates",
       "Usage: vorn-shredder certificates list [--json]\n"
       "       vorn-shredder certificates show [--json] ID\n"
       "       vorn-shredder certificates export ID [--format json|html|csv|sig] [--output FILE]\n"
       "       vorn-shredder certificates export --since YYYY-MM-DD --format csv [--output FILE]\n"
       "       vorn-shredder certificates verify-vault [--json]\n"
       "The stored certificates. export writes the vault's exact file (json), the printable page (html),\n"
       "the ledger (csv) or the signature (sig); --since writes one ledger of every job since that day.\n"
       "verify-vault checks the vault's signed history: every certificate stored, deleted or pruned is\n"
       "accounted for (exit 0 complete, 1 with each gap named).\n"},
      {"verify",
       "Usage: vorn-shredder verify [--signature FILE] [--trusted-key PEM]... [--json] FILE\n"
       "Check a certificate's JSON file (with FILE.sig, or --signature) or a saved HTML page against this\n"
       "installation's key, its trusted keys and the keys given. Exit 0 only when it is authentic.\n"},
      {"serve",
       "Usage: vorn-shredder serve\n"
       "Serve the console on http://127.0.0.1:8899 without a window until Ctrl+C or SIGTERM.\n"},
  };
  std::string key = verb.starts_with("certificates") ? "certificates" : verb;
  if (const auto found = kTexts.find(key); found != kTexts.end()) return found->second;
  return "Usage: vorn-shredder [COMMAND [options] ARGS]\n"
         "Without a command: the console in its window (or, without a display, served on\n"
         "http://127.0.0.1:8899).\n\n"
         "Commands:\n"
         "  shred PATH...              destroy files and folders, with a signed certificate\n"
         "  wipe-free-space FOLDER     overwrite the free space of FOLDER's volume\n"
         "  wipe-volume MOUNT_POINT    destroy everything on a mounted volume (needs --yes)\n"
         "  certificates list|show|export|verify-vault\n"
         "                             the stored certificates\n"
         "  verify FILE                check a certificate file or saved page\n"
         "  serve                      serve the console without a window\n\n"
         "  --help                     this text; COMMAND --help for one command\n"
         "  --version                  the program's version\n\n"
         "A command uses the running console when there is one (its job shows there), otherwise it\n"
         "serves the console itself while it runs. Exit status: 0 done, 1 some items failed,\n"
         "2 usage error, 3 refused by the safety policy, 4 certificate not stored, 5 not confirmed,\n"
         "69 program unavailable, 75 another job is running, 130 interrupted. See vorn-shredder(1).\n";
}

}  // namespace vorn::cli
