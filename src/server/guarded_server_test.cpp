#include "server/guarded_server.hpp"

#include <gtest/gtest.h>

namespace vorn {
namespace {

TEST(GuardedServer, LaterQuestionMarksOfTheTargetBecomePercentEscapes) {
  struct Case {
    std::string line;
    std::optional<std::string> repaired;  // nothing: the line is left as it is
  };
  const Case cases[] = {
      {"GET /api/certificate/json?id=A?id=B HTTP/1.1\r", "GET /api/certificate/json?id=A%3Fid=B HTTP/1.1\r"},
      {"GET /a??? HTTP/1.1", "GET /a?%3F%3F HTTP/1.1"},
      {"GET /a?x=1 HTTP/1.1?? \r", std::nullopt},  // marks past the target are not its own
      {"GET /a?x=1 HTTP/1.1\r", std::nullopt},
      {"GET /a HTTP/1.1\r", std::nullopt},
      {"GET /a?b?c", std::nullopt},  // no version: the library refuses the line itself
      {"garbage", std::nullopt},
  };
  for (const Case& sample : cases) {
    SCOPED_TRACE(sample.line);
    const std::optional<RewrittenRequestLine> rewritten = with_one_query_mark(sample.line);
    ASSERT_EQ(rewritten.has_value(), sample.repaired.has_value());
    if (!rewritten) continue;
    EXPECT_EQ(rewritten->line, *sample.repaired);
    const std::size_t start = sample.line.find(' ') + 1;
    EXPECT_EQ(rewritten->original_target, sample.line.substr(start, sample.line.find(' ', start) - start));
  }
}

}  // namespace
}  // namespace vorn
