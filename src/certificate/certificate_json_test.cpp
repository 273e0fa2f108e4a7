#include "certificate/certificate_json.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "certificate/certificate_test_support.hpp"

namespace vorn {
namespace {

using testing::run_python;
using testing::sample_certificate;
using testing::TempFolder;
using testing::write_text_file;

const std::vector<std::string> kDeclaredOrder = {"certificate_id",
                                                 "organization",
                                                 "operator",
                                                 "client_company",
                                                 "client_address",
                                                 "client_contact",
                                                 "client_notes",
                                                 "hostname",
                                                 "timestamp_started",
                                                 "timestamp_completed",
                                                 "sanitization_status",
                                                 "sanitization_standard",
                                                 "algorithm_name",
                                                 "total_passes",
                                                 "total_items",
                                                 "total_bytes",
                                                 "total_size_formatted",
                                                 "successful_items",
                                                 "failed_items",
                                                 "duration_seconds",
                                                 "storage_type",
                                                 "filesystem",
                                                 "mount_point",
                                                 "compliance_statement",
                                                 "integrity_seal_sha256",
                                                 "items"};

// Python's own pretty printer with the same settings reproduces our text byte for byte
// when our layout, member order, escaping and number forms are right.
constexpr const char* kPythonRedump = R"(
import json, sys
text = open(sys.argv[1], encoding='utf-8').read()
value = json.loads(text, object_pairs_hook=lambda pairs: dict(pairs))
sys.stdout.write(json.dumps(value, indent=2, ensure_ascii=False))
sys.stdout.write('\n' + ','.join(value.keys()))
sys.stdout.write('\n' + ','.join(value['items'][0].keys()) if value['items'] else '\n')
)";

std::string python_redump(const std::string& text) {
  TempFolder folder;
  write_text_file(folder.path() / "c.json", text);
  return run_python(kPythonRedump, folder.path() / "c.json");
}

std::string joined(const std::vector<std::string>& names) {
  std::string out;
  for (const auto& name : names) out += (out.empty() ? "" : ",") + name;
  return out;
}

TEST(CertificateJson, FileFormMatchesPythonsIndentedForm) {
  const std::string text = certificate_file_text(sample_certificate());
  const std::string item_order =
      "error,passes_completed,path,pre_shred_hash,size_bytes,size_formatted,status,type,verification_passed";
  EXPECT_EQ(python_redump(text), text + "\n" + joined(kDeclaredOrder) + "\n" + item_order);
  // Spot checks of the forms the layout promises.
  EXPECT_NE(text.find("\n  \"operator\": \"ann\",\n"), std::string::npos);
  EXPECT_NE(text.find("\"duration_seconds\": 3.0,"), std::string::npos);
  EXPECT_NE(text.find(R"("path": "C:\\Users\\ann\\résumé.docx")"), std::string::npos);
  EXPECT_NE(text.find(R"("client_notes": "ticket\t42 \u0001 café")"), std::string::npos);
  EXPECT_NE(text.find("\n    {\n      \"error\": null,\n"), std::string::npos);
  EXPECT_TRUE(text.ends_with("\n  ]\n}"));
}

TEST(CertificateJson, EmptyItemsAndDurationForms) {
  SanitizationCertificate c = sample_certificate();
  c.items.clear();
  const struct {
    double duration;
    const char* written;
  } cases[] = {
      {3.0, "3.0"},
      {12.5, "12.5"},
      {0.001, "0.001"},
      {0.1 + 0.2, "0.30000000000000004"},
      {std::numeric_limits<double>::infinity(), "null"},
      {std::numeric_limits<double>::quiet_NaN(), "null"},
  };
  for (const auto& sample : cases) {
    c.duration_seconds = sample.duration;
    const std::string text = certificate_file_text(c);
    EXPECT_NE(text.find("\n  \"duration_seconds\": " + std::string(sample.written) + ",\n"), std::string::npos)
        << sample.written;
    EXPECT_TRUE(text.ends_with(",\n  \"items\": []\n}")) << text;
    // A null duration no longer reads back.
    EXPECT_EQ(read_certificate_text(text).is_ok(), std::string(sample.written) != "null") << sample.written;
  }
}

TEST(CertificateJson, CompactFormKeepsDeclaredOrder) {
  const SanitizationCertificate c = sample_certificate();
  const std::string compact = certificate_compact_text(c);
  EXPECT_EQ(compact.find_first_of("\n"), std::string::npos);
  EXPECT_TRUE(compact.starts_with(R"({"certificate_id":"VS-20260305-140709-0A1B2C3D4E5F","organization":)"));
  EXPECT_NE(compact.find(R"("duration_seconds":3.0,"storage_type")"), std::string::npos);
  // Same content as the file form.
  EXPECT_EQ(Json::parse(compact), Json::parse(certificate_file_text(c)));
}

TEST(CertificateJson, GenericObjectIsSortedWithNullForNonFiniteDuration) {
  SanitizationCertificate c = sample_certificate();
  c.duration_seconds = std::numeric_limits<double>::infinity();
  const std::string text = to_compact_json(certificate_json_object(c));
  EXPECT_TRUE(text.starts_with(R"({"algorithm_name":"NIST Clear","certificate_id":)")) << text;
  EXPECT_NE(text.find(R"("duration_seconds":null,"failed_items":1,)"), std::string::npos);
  EXPECT_EQ(certificate_json_object(c).size(), 26u);
}

// The generic object written from the items' texts is the tree's text, byte for byte:
// items of any shape, none, a volume member, odd text and a non-finite duration.
TEST(CertificateJson, GenericObjectTextEqualsTheTreesText) {
  std::vector<SanitizationCertificate> records(5, sample_certificate());
  records[1].items.clear();
  records[2].items = CertificateItemList{Json(7), Json::array({Json::object(), nullptr}), Json("a\"b\\"),
                                         Json{{"z", -0.0}, {"a", 1e300}, {"path", "ü€\n"}}};
  records[3].volume = VolumeWipeRecord{"/media/ann/STICK", "STICK", "/dev/sdb1", "VFAT", "usb", true, 64u << 20,
                                       5, 1, 40u << 20, "complete", "done"};
  records[4].duration_seconds = std::numeric_limits<double>::quiet_NaN();
  records[4].operator_name = "\"items\":[] }{";
  for (std::size_t i = 0; i < records.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(certificate_object_text(records[i]), to_compact_json(certificate_json_object(records[i])));
  }
}

// The file text made piece by piece, as a download sends it, is the file text: the same
// odd records, and one big enough to take many pieces.
TEST(CertificateJson, FilePiecesJoinIntoTheFileText) {
  std::vector<SanitizationCertificate> records(6, sample_certificate());
  records[1].items.clear();
  records[2].items = CertificateItemList{Json(7), Json::array({Json::object(), nullptr}), Json("a\"b\\"),
                                         Json{{"z", -0.0}, {"a", 1e300}, {"path", "\n  \"items\": []"}}};
  records[3].volume = VolumeWipeRecord{"/media/ann/STICK", "STICK", "/dev/sdb1", "VFAT", "usb", true, 64u << 20,
                                       5, 1, 40u << 20, "complete", "done"};
  records[4].operator_name = "\"items\": []";
  records[5].items.assign(5000, records[5].items.front());
  for (std::size_t i = 0; i < records.size(); ++i) {
    SCOPED_TRACE(i);
    const TextPieces pieces = certificate_file_pieces(std::make_shared<const SanitizationCertificate>(records[i]));
    std::string joined_pieces;
    std::size_t count = 0;
    for (bool is_more = true; is_more; ++count) is_more = pieces(joined_pieces);
    EXPECT_EQ(joined_pieces, certificate_file_text(records[i]));
    if (i == 5) {
      EXPECT_GT(count, 10u);
    }
  }
}

TEST(CertificateJson, ReadsBackWhatItWrites) {
  const SanitizationCertificate original = sample_certificate();
  const Result<SanitizationCertificate> read = read_certificate_text(certificate_file_text(original));
  ASSERT_TRUE(read.is_ok()) << read.status().message();
  EXPECT_EQ(certificate_file_text(read.value()), certificate_file_text(original));
  EXPECT_EQ(read.value().operator_name, "ann");
}

// A volume wipe's certificate: one member more, before the items, in the same layout;
// the 26 members keep their names, order and values, so older readers still read it.
TEST(CertificateJson, VolumeMemberIsAddedBeforeTheItemsAndReadsBack) {
  SanitizationCertificate c = sample_certificate();
  c.volume = VolumeWipeRecord{"/media/ann/STICK", "STICK \"Ann\"", "/dev/sdb1", "VFAT", "usb", true, 64u << 20,
                              5, 1, 40u << 20, "complete", "fstrim: /media/ann/STICK: 40 MiB trimmed"};
  const std::string text = certificate_file_text(c);
  std::vector<std::string> order = kDeclaredOrder;
  order.insert(order.end() - 1, "volume");
  const std::string item_order =
      "error,passes_completed,path,pre_shred_hash,size_bytes,size_formatted,status,type,verification_passed";
  EXPECT_EQ(python_redump(text), text + "\n" + joined(order) + "\n" + item_order);
  EXPECT_NE(text.find("\n  \"volume\": {\n    \"device\": \"/dev/sdb1\",\n"), std::string::npos) << text;
  EXPECT_EQ(Json::parse(certificate_compact_text(c)), Json::parse(text));
  EXPECT_EQ(certificate_json_object(c)["volume"]["label"], "STICK \"Ann\"");

  const Result<SanitizationCertificate> read = read_certificate_text(text);
  ASSERT_TRUE(read.is_ok()) << read.status().message();
  ASSERT_TRUE(read.value().volume.has_value());
  EXPECT_EQ(read.value().volume->free_space_bytes_filled, 40u << 20);
  EXPECT_TRUE(read.value().volume->is_removable);
  EXPECT_EQ(certificate_file_text(read.value()), text);
  EXPECT_FALSE(read_certificate_text(certificate_file_text(sample_certificate())).value().volume.has_value());

  // Not an object, or named twice: refused like any other damaged member.
  std::string damaged = text;
  damaged.replace(damaged.find("\"volume\": {"), 11, "\"volume\": 7, \"x\": {");
  EXPECT_FALSE(read_certificate_text(damaged).is_ok());
  std::string repeated = text;
  repeated.insert(repeated.find("\n  \"items\""), "\n  \"volume\": {},");
  EXPECT_FALSE(read_certificate_text(repeated).is_ok());
}

// A Windows volume's record: what may keep old copies and names, one member before the
// items (after a volume wipe's), in the layout of every other member.
namespace {

SanitizationCertificate windows_record() {
  SanitizationCertificate c = sample_certificate();
  c.filesystem = "NTFS";
  c.mount_point = "C:\\";
  c.volume = VolumeWipeRecord{"D:\\", "", "D:\\", "NTFS", "usb", true, 64u << 20, 5, 0, 40u << 20, "complete", "done"};
  c.retained_copies = RetainedCopiesRecord{"C:\\", "2 shadow copies of C:\\ may hold \"earlier\" versions",
                                           "not checked: needs administrator rights"};
  c.evidence = SanitizationEvidence{"ACME", "Disk", "SN-1", "Vorn Shredder", "2.0.0", "Read-back", "1 of 1", ""};
  return c;
}

}  // namespace

TEST(CertificateJson, RetainedCopiesMemberIsWrittenBeforeTheItems) {
  const std::string text = certificate_file_text(windows_record());
  std::vector<std::string> order = kDeclaredOrder;
  order.insert(order.end() - 1, {"volume", "retained_copies"});
  for (const char* name : {"device_make", "device_model", "device_serial", "tool_name", "tool_version",
                           "verification_method", "verification_result", "validated_by"}) {
    order.push_back(name);
  }
  const std::string item_order =
      "error,passes_completed,path,pre_shred_hash,size_bytes,size_formatted,status,type,verification_passed";
  EXPECT_EQ(python_redump(text), text + "\n" + joined(order) + "\n" + item_order);
}

// It reads back to the same text in every form the record takes; a record missing one
// of its texts is refused rather than written back unlike what was signed.
TEST(CertificateJson, RetainedCopiesMemberReadsBackAndIsReadStrictly) {
  const SanitizationCertificate c = windows_record();
  const std::string text = certificate_file_text(c);
  EXPECT_NE(text.find("\n  \"retained_copies\": {\n    \"change_journal\": \"not checked: needs administrator "
                      "rights\",\n    \"shadow_copies\": \"2 shadow copies of C:\\\\ may hold \\\"earlier\\\" "
                      "versions\",\n    \"volume\": \"C:\\\\\"\n  },\n  \"items\": ["),
            std::string::npos)
      << text;
  EXPECT_EQ(Json::parse(certificate_compact_text(c)), Json::parse(text));
  EXPECT_EQ(Json::parse(certificate_object_text(c)), Json::parse(text));
  std::string joined_pieces;
  const TextPieces pieces = certificate_file_pieces(std::make_shared<const SanitizationCertificate>(c));
  while (pieces(joined_pieces)) {
  }
  EXPECT_EQ(joined_pieces, text);

  const Result<SanitizationCertificate> read = read_certificate_text(text);
  ASSERT_TRUE(read.is_ok()) << read.status().message();
  ASSERT_TRUE(read.value().retained_copies.has_value());
  EXPECT_EQ(read.value().retained_copies->shadow_copies, "2 shadow copies of C:\\ may hold \"earlier\" versions");
  EXPECT_EQ(certificate_file_text(read.value()), text);
  EXPECT_FALSE(read_certificate_text(certificate_file_text(sample_certificate())).value().retained_copies.has_value());

  const struct {
    const char* what;
    std::function<void(Json&)> damage;
  } kRefused[] = {
      {"not an object", [](Json& r) { r["retained_copies"] = "none"; }},
      {"a text missing", [](Json& r) { r["retained_copies"].erase("change_journal"); }},
      {"a text not a string", [](Json& r) { r["retained_copies"]["shadow_copies"] = 2; }},
  };
  for (const auto& refused : kRefused) {
    SCOPED_TRACE(refused.what);
    Json damaged = Json::parse(text);
    refused.damage(damaged);
    EXPECT_FALSE(read_certificate_text(damaged.dump()).is_ok());
  }
  std::string repeated = text;
  repeated.insert(repeated.find("\n  \"items\""), "\n  \"retained_copies\": {},");
  EXPECT_FALSE(read_certificate_text(repeated).is_ok());
}

// The device, tool and check members follow the items; a record with them reads back to
// the same text, one without them stays without, and one with only some is refused
// (written back whole, its signature would no longer fit).
TEST(CertificateJson, EvidenceMembersFollowTheItemsAllOrNone) {
  SanitizationCertificate c = sample_certificate();
  c.evidence = SanitizationEvidence{"ACME", "Disk \"9\"", "SN-1", "Vorn Shredder", "2.0.0",
                                    "Read-back", "1 of 1 file(s) read back as written", ""};
  const std::string text = certificate_file_text(c);
  std::vector<std::string> order = kDeclaredOrder;
  for (const char* name : {"device_make", "device_model", "device_serial", "tool_name", "tool_version",
                           "verification_method", "verification_result", "validated_by"}) {
    order.push_back(name);
  }
  const std::string item_order =
      "error,passes_completed,path,pre_shred_hash,size_bytes,size_formatted,status,type,verification_passed";
  EXPECT_EQ(python_redump(text), text + "\n" + joined(order) + "\n" + item_order);
  EXPECT_TRUE(text.ends_with("\n  ],\n  \"device_make\": \"ACME\",\n  \"device_model\": \"Disk \\\"9\\\"\",\n  "
                             "\"device_serial\": \"SN-1\",\n  \"tool_name\": \"Vorn Shredder\",\n  \"tool_version\": "
                             "\"2.0.0\",\n  \"verification_method\": \"Read-back\",\n  \"verification_result\": \"1 of 1 "
                             "file(s) read back as written\",\n  \"validated_by\": \"\"\n}"))
      << text;
  const Result<SanitizationCertificate> read = read_certificate_text(text);
  ASSERT_TRUE(read.is_ok()) << read.status().message();
  ASSERT_TRUE(read.value().evidence.has_value());
  EXPECT_EQ(read.value().evidence->device_model, "Disk \"9\"");
  EXPECT_EQ(certificate_file_text(read.value()), text);
  EXPECT_EQ(Json::parse(certificate_compact_text(c)), Json::parse(text));
  EXPECT_EQ(Json::parse(certificate_object_text(c)), Json::parse(text));
  std::string joined_pieces;
  const TextPieces pieces = certificate_file_pieces(std::make_shared<const SanitizationCertificate>(c));
  while (pieces(joined_pieces)) {
  }
  EXPECT_EQ(joined_pieces, text);
  EXPECT_FALSE(read_certificate_text(certificate_file_text(sample_certificate())).value().evidence.has_value());

  Json some = Json::parse(text);
  some.erase("tool_version");
  EXPECT_EQ(read_certificate_text(some.dump()).status().message(), "certificate: member 'tool_version' is missing");
  Json wrong = Json::parse(text);
  wrong["validated_by"] = nullptr;
  EXPECT_FALSE(read_certificate_text(wrong.dump()).is_ok());
  std::string repeated = text;
  repeated.insert(repeated.find("\n  \"items\""), "\n  \"device_serial\": \"forged\",");
  EXPECT_FALSE(read_certificate_text(repeated).is_ok());
}

// Edits of a valid file text that the reader must accept or refuse.
TEST(CertificateJson, ReaderRules) {
  const Json base = Json::parse(certificate_file_text(sample_certificate()));
  const auto without = [&](const char* name) {
    Json copy = base;
    copy.erase(name);
    return copy.dump();
  };
  const auto with = [&](const char* name, Json value) {
    Json copy = base;
    copy[name] = std::move(value);
    return copy.dump();
  };
  const std::string text = base.dump();     // keys sorted: any member order is fine
  const std::string body = text.substr(1);  // after the opening brace
  std::string array_form = "[";
  for (const auto& name : kDeclaredOrder) array_form += (array_form.size() > 1 ? "," : "") + base[name].dump();
  array_form += "]";

  const struct {
    const char* what;
    std::string text;
    bool is_ok;
  } cases[] = {
      {"sorted member order", text, true},
      {"surrounding white space", " \n\t" + text + "\r\n ", true},
      {"unknown member", with("extra", Json{{"x", 1}}), true},
      {"unknown member twice", R"({"zz":1,"zz":2,)" + body, true},
      {"array form", array_form, true},
      {"trailing text", text + " x", false},
      {"second value", text + "{}", false},
      {"byte-order mark", "\xEF\xBB\xBF" + text, false},
      {"not an object", "\"VS-1\"", false},
      {"member twice", R"({"status_x":0,"total_items":2,)" + body, false},
      {"operator twice", R"({"operator":"eve",)" + body, false},
      {"optional member twice", R"({"hostname":"a",)" + body, false},
      {"count as text", with("total_items", "2"), false},
      {"negative count", with("total_bytes", -1), false},
      {"count as float", with("total_passes", 1.0), false},
      {"count beyond 64 bits", with("total_bytes", 18446744073709551616.0), false},
      {"largest count", with("total_bytes", 18446744073709551615ull), true},
      {"duration null", with("duration_seconds", nullptr), false},
      {"duration text", with("duration_seconds", "3"), false},
      {"duration integer", with("duration_seconds", 3), true},
      {"items object", with("items", Json::object()), false},
      {"text as number", with("hostname", 5), false},
      {"optional text null", with("client_notes", nullptr), false},
      {"array form short", "[" + array_form.substr(array_form.find(',') + 1), false},
      {"array form long", array_form.substr(0, array_form.size() - 1) + ",1]", false},
      {"array form wrong type", "[1" + array_form.substr(array_form.find(',')), false},
  };
  for (const auto& c : cases) {
    const Result<SanitizationCertificate> read = read_certificate_text(c.text);
    EXPECT_EQ(read.is_ok(), c.is_ok) << c.what << ": " << read.status().message();
  }

  // Every required member is required; the five client/host members are not.
  const std::vector<std::string> optional = {"client_company", "client_address", "client_contact", "client_notes",
                                             "hostname"};
  for (const auto& name : kDeclaredOrder) {
    const bool is_optional = std::find(optional.begin(), optional.end(), name) != optional.end();
    EXPECT_EQ(read_certificate_text(without(name.c_str())).is_ok(), is_optional) << name;
  }
}

TEST(CertificateJson, MissingOptionalMembersReadEmptyAndAreWrittenBack) {
  Json value = Json::parse(certificate_file_text(sample_certificate()));
  for (const char* name : {"client_company", "client_address", "client_contact", "client_notes", "hostname"}) {
    value.erase(name);
  }
  const Result<SanitizationCertificate> read = read_certificate_text(value.dump());
  ASSERT_TRUE(read.is_ok()) << read.status().message();
  EXPECT_EQ(read.value().client_company, "");
  EXPECT_EQ(read.value().hostname, "");
  const std::string rewritten = certificate_file_text(read.value());
  EXPECT_NE(rewritten.find("\n  \"client_company\": \"\",\n"), std::string::npos);
  EXPECT_NE(rewritten.find("\n  \"hostname\": \"\",\n"), std::string::npos);
}

TEST(CertificateJson, ItemsOfAnyShapeAreKeptUnchanged) {
  Json value = Json::parse(certificate_file_text(sample_certificate()));
  value["items"] = Json::parse(R"([1, "x", null, {"zz": 1, "a": [true, 2.5]}, [], {}])");
  const Result<SanitizationCertificate> read = read_certificate_text(value.dump());
  ASSERT_TRUE(read.is_ok()) << read.status().message();
  EXPECT_EQ(Json(read.value().items), value["items"]);
  EXPECT_TRUE(certificate_file_text(read.value())
                  .ends_with("\"items\": [\n    1,\n    \"x\",\n    null,\n    {\n      \"a\": [\n        true,\n      "
                             "  2.5\n      ],\n"
                             "      \"zz\": 1\n    },\n    [],\n    {}\n  ]\n}"));
}

TEST(CertificateJson, NestingLimitIs128Levels) {
  const auto with_depth = [](int levels) {
    // The object and the items array are two levels; the rest are nested arrays.
    Json value = Json::parse(certificate_file_text(sample_certificate()));
    std::string nested;
    for (int i = 0; i < levels - 2; ++i) nested += "[";
    for (int i = 0; i < levels - 2; ++i) nested += "]";
    std::string text = value.dump();
    const std::string marker = "\"items\":[";
    text.insert(text.find(marker) + marker.size(), nested + ",");
    return text;
  };
  EXPECT_TRUE(read_certificate_text(with_depth(128)).is_ok());
  EXPECT_FALSE(read_certificate_text(with_depth(129)).is_ok());
  EXPECT_FALSE(read_certificate_text(with_depth(100000)).is_ok());  // no stack overflow
}

// The expected seal is computed by Python's hashlib over Python's compact JSON.
TEST(CertificateJson, SealIsReproducible) {
  constexpr const char* kPythonSeal = R"(
import hashlib, json, sys
for line in open(sys.argv[1], encoding='utf-8').read().splitlines():
    cid, status, items, size = line.split('\t')
    text = json.dumps({'certificate_id': cid, 'status': status, 'total_items': int(items),
                       'total_bytes': int(size)}, separators=(',', ':'), ensure_ascii=False)
    print(hashlib.sha256(text.encode('utf-8')).hexdigest())
)";
  const struct {
    std::string id, status;
    std::uint64_t items, bytes;
  } cases[] = {
      {"VS-20260305-140709-0A1B2C3D4E5F", "SUCCESS", 3, 1536},
      {"VS-20260305-140709-0A1B2C3D4E60", "SUCCESS", 3, 1536},
      {"VS-1 \"q\" \\ caf\xC3\xA9", "FAILED", 0, 0},
      {"", "PARTIAL_FAILURE", 18446744073709551615ull, 18446744073709551615ull},
  };
  TempFolder folder;
  std::string lines;
  for (const auto& c : cases) {
    lines += c.id + "\t" + c.status + "\t" + std::to_string(c.items) + "\t" + std::to_string(c.bytes) + "\n";
  }
  write_text_file(folder.path() / "seals.tsv", lines);
  std::string expected = run_python(kPythonSeal, folder.path() / "seals.tsv");
  std::string ours;
  for (const auto& c : cases) ours += integrity_seal(c.id, c.status, c.items, c.bytes) + "\n";
  EXPECT_EQ(ours, expected);
  // The same input always gives the same seal; one changed digit of the id changes it.
  EXPECT_EQ(integrity_seal("VS-1", "SUCCESS", 1, 2), integrity_seal("VS-1", "SUCCESS", 1, 2));
  EXPECT_NE(integrity_seal(cases[0].id, "SUCCESS", 3, 1536), integrity_seal(cases[1].id, "SUCCESS", 3, 1536));
}

TEST(CertificateJson, FileName) {
  EXPECT_EQ(certificate_file_name("VS-1_a"), "cert_VS-1_a.json");
}

}  // namespace
}  // namespace vorn
