#include "certificate/certificate_item_list.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace vorn {
namespace {

// Values of every kind come back as they went in, in order, through index and iteration.
TEST(CertificateItemList, KeepsEveryKindOfValueUnchanged) {
  const std::vector<Json> values = {
      Json::parse(R"({"path":"/tmp/a \"b\"\n","size_bytes":18446744073709551615,"error":null,"ok":true})"),
      Json(-0.0), Json(3.0), Json(0.1), Json(-7), Json("ü€😀"), Json::array({1, Json::object(), nullptr}),
      Json::object()};
  const CertificateItemList list(values);
  ASSERT_EQ(list.size(), values.size());
  std::vector<Json> iterated;
  for (const Json& item : list) iterated.push_back(item);
  EXPECT_EQ(iterated, values);
  EXPECT_TRUE(std::signbit(list[1].get<double>()));
  EXPECT_EQ(list[0].dump(), values[0].dump());
  EXPECT_EQ(list.text(2), "3.0");
}

// Copies share one buffer until one of them changes; the change never reaches the other.
TEST(CertificateItemList, ChangingACopyLeavesTheOriginal) {
  CertificateItemList original{Json{{"path", "/a"}}, Json{{"path", "/b"}}};
  CertificateItemList copy = original;
  copy.set(1, Json{{"path", "/c"}});
  copy.push_back(Json(1));
  EXPECT_EQ(original.size(), 2u);
  EXPECT_EQ(original[1]["path"], "/b");
  EXPECT_EQ(copy[1]["path"], "/c");
  EXPECT_EQ(copy.size(), 3u);
  copy.clear();
  EXPECT_TRUE(copy.empty());
  EXPECT_EQ(original[0]["path"], "/a");
}

// Past the first chunk of text: an item bigger than a chunk, items replaced by longer and
// shorter texts in the middle and at the ends of chunks, all read back as a plain list
// holding the same values would give them.
TEST(CertificateItemList, ManyChunksAndReplacementsReadBackAsAPlainList) {
  std::vector<Json> expected;
  CertificateItemList list;
  for (int i = 0; i < 30000; ++i) {
    expected.push_back(Json{{"path", "/srv/archive/batch_" + std::to_string(i / 100) + "/file_" + std::to_string(i)},
                            {"size_bytes", i}});
    if (i == 12345) expected.back()["note"] = std::string(3 << 20, 'x');
    list.push_back(expected.back());
  }
  for (const int index : {0, 1, 12344, 12345, 12346, 17000, 17001, 29999}) {
    expected[index] = index % 2 == 0 ? Json{{"path", std::string(5000, 'y')}} : Json(index);
    list.set(index, expected[index]);
  }
  list.shrink_to_fit();
  ASSERT_EQ(list.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(list[i], expected[i]) << "item " << i;
  EXPECT_EQ(list.text(29999), "29999");
  const CertificateItemList copy = list;
  EXPECT_EQ(copy, list);
}

}  // namespace
}  // namespace vorn
