/*
 * Checks the CSV ledger from two sides: the exact text that render_csv_ledger writes, and the rows
 * that an independent reader, Python's csv module, gets back from it. The tests build certificates
 * from chosen items, and the round trip goes through a scratch file and a shell command. The cases
 * cover line breaks, the formula guard and quoting, defaults for missing or mistyped members, and
 * the identifier cell. The round trip needs python3 under /usr/bin; nothing here skips a test when
 * it is absent.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "certificate/certificate_documents.hpp"
#include "certificate/document_test_support.hpp"

namespace vorn {
namespace {

SanitizationCertificate ledger_certificate(std::vector<Json> items) {
  SanitizationCertificate certificate;
  certificate.certificate_id = "VS-20260305-140709-A1B2C3D4E5F6";
  certificate.items = std::move(items);
  return certificate;
}

// Holds a well-formed value for each member the ledger reads, so a test that varies the path
// changes that one cell. The ledger ignores error, passes_completed and size_formatted.
Json file_item(const std::string& path) {
  return {{"error", nullptr},        {"passes_completed", 3}, {"path", path},
          {"pre_shred_hash", "N/A"}, {"size_bytes", 1536},    {"size_formatted", "1.50 KB"},
          {"status", "SUCCESS"},     {"type", "file"},        {"verification_passed", true}};
}

// Reads the ledger with Python's csv module and returns its rows as JSON.
Json rows_read_by_python(const std::string& ledger) {
  // The folder is deleted when this function returns, so the command has to finish reading the
  // file before then.
  testing::ScratchFolder scratch;
  const auto file = scratch.file("ledger.csv", ledger);
  // The empty newline setting hands the line breaks to the csv module untranslated, which keeps a
  // CR LF inside a quoted cell intact. Strict mode makes malformed quoting an error instead of a
  // guess, and that shows up as a non-zero exit code.
  const auto result = testing::run_command(
      "/usr/bin/python3 -c 'import csv, json, sys\n"
      "with open(sys.argv[1], newline=\"\", encoding=\"utf-8\") as f:\n"
      "    print(json.dumps(list(csv.reader(f, strict=True))))' " +
      testing::quoted(file));
  // An ASSERT macro cannot be used here because the function returns a value.
  EXPECT_EQ(result.exit_code, 0) << result.output;
  return Json::parse(result.output);
}

TEST(CsvLedger, NoItemsGivesTheHeaderAlone) {
  EXPECT_EQ(render_csv_ledger(ledger_certificate({})),
            "Certificate ID,Path,Type,Size Bytes,Pre-Shred Hash,Status,Verification");
}

TEST(CsvLedger, LinesAreSeparatedByCrLfWithNoneAfterTheLast) {
  const std::string ledger = render_csv_ledger(ledger_certificate({file_item("/srv/a.txt"), file_item("/srv/b.txt")}));
  // The renderer writes the line break in front of each row, which is why the text ends right
  // after the last cell.
  EXPECT_EQ(ledger,
            "Certificate ID,Path,Type,Size Bytes,Pre-Shred Hash,Status,Verification\r\n"
            "VS-20260305-140709-A1B2C3D4E5F6,/srv/a.txt,file,1536,N/A,SUCCESS,Passed\r\n"
            "VS-20260305-140709-A1B2C3D4E5F6,/srv/b.txt,file,1536,N/A,SUCCESS,Passed");
}

// Hostile names: the guard comes first, then quoting of exactly the cells a CSV reader
// would split, so each name reads back as one cell with only the apostrophe added.
TEST(CsvLedger, HostileNamesReadBackAsOneGuardedCell) {
  struct Case {
    std::string path;
    std::string cell_read_back;
    std::string raw_cell;  // as written in the text
  };
  // The guard looks at the first character only, so the later signs in "/srv/=later-+@" stay bare.
  // A leading tab gets the apostrophe but no quotes, as a tab does not split a cell; a leading
  // carriage return gets both.
  const std::vector<Case> cases = {
      {"=HYPERLINK(\"http://evil.example\",\"x\")", "'=HYPERLINK(\"http://evil.example\",\"x\")",
       "\"'=HYPERLINK(\"\"http://evil.example\"\",\"\"x\"\")\""},
      {"/home/ann/a,b.pdf", "/home/ann/a,b.pdf", "\"/home/ann/a,b.pdf\""},
      {"/home/ann/say \"hi\".txt", "/home/ann/say \"hi\".txt", "\"/home/ann/say \"\"hi\"\".txt\""},
      {"/home/ann/two\nlines.txt", "/home/ann/two\nlines.txt", "\"/home/ann/two\nlines.txt\""},
      {"/home/ann/cr\r\nlf.txt", "/home/ann/cr\r\nlf.txt", "\"/home/ann/cr\r\nlf.txt\""},
      {"+SUM(1)", "'+SUM(1)", "'+SUM(1)"},
      {"-rf", "'-rf", "'-rf"},
      {"@cmd", "'@cmd", "'@cmd"},
      {"\tTAB", "'\tTAB", "'\tTAB"},
      {"\rCR", "'\rCR", "\"'\rCR\""},
      {"/srv/=later-+@", "/srv/=later-+@", "/srv/=later-+@"},
      {"/home/ünïcødé/文件.txt", "/home/ünïcødé/文件.txt", "/home/ünïcødé/文件.txt"},
      {"", "", ""},
  };
  std::vector<Json> items;
  for (const Case& c : cases) items.push_back(file_item(c.path));
  const std::string ledger = render_csv_ledger(ledger_certificate(items));

  const Json rows = rows_read_by_python(ledger);
  ASSERT_EQ(rows.size(), cases.size() + 1);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE("path " + Json(cases[i].path).dump());
    // Row 0 is the header, so case i is found in row i + 1.
    const Json& row = rows[i + 1];
    ASSERT_EQ(row.size(), 7u);
    EXPECT_EQ(row[0], "VS-20260305-140709-A1B2C3D4E5F6");
    EXPECT_EQ(row[1], cases[i].cell_read_back);
    EXPECT_EQ(row[2], "file");
    EXPECT_EQ(row[3], "1536");
    EXPECT_EQ(row[6], "Passed");
    // Reading back cannot show whether a cell was quoted without need, so the raw text is compared
    // too. The identifier before the cell and the type after it pin down both of its ends.
    EXPECT_NE(ledger.find("\r\nVS-20260305-140709-A1B2C3D4E5F6," + cases[i].raw_cell + ",file,1536,"),
              std::string::npos);
  }
}

TEST(CsvLedger, MissingOrMistypedMembersTakeTheirDefaults) {
  struct Case {
    const char* what;
    Json item;
    std::vector<std::string> cells;
  };
  const std::string id = "VS-1";
  // The literal 7 is stored as a signed number and takes the second branch of size_cell, while the
  // largest size fits only the unsigned branch. The text "true" is not a boolean and therefore
  // reads as Failed. The "-x" hash shows that the guard is not limited to the path.
  const std::vector<Case> cases = {
      {"number", 42, {id, "", "", "0", "N/A", "", "Failed"}},
      {"string", "path.txt", {id, "", "", "0", "N/A", "", "Failed"}},
      {"null", nullptr, {id, "", "", "0", "N/A", "", "Failed"}},
      {"array", Json::array({1, 2}), {id, "", "", "0", "N/A", "", "Failed"}},
      {"empty object", Json::object(), {id, "", "", "0", "N/A", "", "Failed"}},
      {"wrong types",
       {{"path", 5},
        {"type", true},
        {"size_bytes", -3},
        {"pre_shred_hash", nullptr},
        {"status", 1},
        {"verification_passed", "true"}},
       {id, "", "", "0", "N/A", "", "Failed"}},
      {"fractional size",
       {{"size_bytes", 1.5}, {"verification_passed", false}},
       {id, "", "", "0", "N/A", "", "Failed"}},
      {"signed but positive size",
       {{"size_bytes", 7}, {"status", "FAILED"}},
       {id, "", "", "7", "N/A", "FAILED", "Failed"}},
      {"largest size",
       {{"size_bytes", std::uint64_t{18446744073709551615u}}, {"verification_passed", true}, {"pre_shred_hash", "-x"}},
       {id, "", "", "18446744073709551615", "'-x", "", "Passed"}},
  };
  SanitizationCertificate certificate;
  certificate.certificate_id = id;
  for (const Case& c : cases) certificate.items.push_back(c.item);
  const Json rows = rows_read_by_python(render_csv_ledger(certificate));
  ASSERT_EQ(rows.size(), cases.size() + 1);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].what);
    // Comparing the whole row also fixes the number of cells and their order.
    EXPECT_EQ(rows[i + 1], Json(cases[i].cells));
  }
}

TEST(CsvLedger, IdentifierIsNotGuardedButStillQuotedWhenItHoldsAComma) {
  SanitizationCertificate certificate = ledger_certificate({file_item("/a")});
  // Starts with a formula sign and holds a comma, so one value shows both halves: no apostrophe is
  // added, but the cell is quoted.
  certificate.certificate_id = "=VS,1";
  const std::string ledger = render_csv_ledger(certificate);
  EXPECT_NE(ledger.find("\r\n\"=VS,1\",/a,"), std::string::npos) << ledger;
  EXPECT_EQ(rows_read_by_python(ledger)[1][0], "=VS,1");
}

}  // namespace
}  // namespace vorn
