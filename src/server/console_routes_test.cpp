#include <regex>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "app/embedded_assets.hpp"
#include "server/route_table.hpp"

namespace vorn {
namespace {

HttpReply get(std::string_view target) {
  const Route* route = find_route(target);
  if (route == nullptr) return HttpReply{404, {}, "", {}};
  ServerContext context;
  HttpRequest request;
  request.method = "GET";
  request.target = std::string(target);
  return route->handler(context, request);
}

TEST(ConsoleRoutes, EveryConsoleFileIsServedWithItsType) {
  struct Case {
    std::string_view target;
    std::string_view file;
    std::string_view type;
  };
  const Case cases[] = {
      {"/", "index.html", "text/html; charset=utf-8"},
      {"/index.html", "index.html", "text/html; charset=utf-8"},
      {"/app.js", "app.js", "application/javascript; charset=utf-8"},
      {"/src/api.js", "src/api.js", "application/javascript; charset=utf-8"},
      {"/src/settings_markup.js", "src/settings_markup.js", "application/javascript; charset=utf-8"},
      {"/modern.css", "modern.css", "text/css; charset=utf-8"},
      {"/css/dialogs.css", "css/dialogs.css", "text/css; charset=utf-8"},
      {"/logo.png", "logo.png", "image/png"},
  };
  for (const Case& sample : cases) {
    SCOPED_TRACE(sample.target);
    const HttpReply reply = get(sample.target);
    ASSERT_EQ(reply.status, 200);
    EXPECT_EQ(reply.header("Content-Type"), std::string(sample.type));
    EXPECT_EQ(reply.body, embedded_asset(sample.file).value_or("missing"));
  }
  for (std::string_view name : console_file_names()) {
    SCOPED_TRACE(name);
    EXPECT_EQ(get("/" + std::string(name)).status, 200);
  }
}

TEST(ConsoleRoutes, OnlyListedFilesHaveRoutes) {
  for (std::string_view target : {"/window_icon_64.rgba", "/src", "/src/", "/css/", "/src/../app.js", "/./app.js",
                                  "/src//api.js", "/SRC/api.js", "/console/app.js", "/src/api.js/", "/src%2Fapi.js"}) {
    SCOPED_TRACE(target);
    EXPECT_EQ(find_route(target), nullptr);
  }
}

// A module or sheet that imports a file the build did not embed fails only in the
// browser; catch it here by following every relative import of the console's files.
TEST(ConsoleRoutes, EveryImportOfTheConsoleIsAConsoleFile) {
  const std::set<std::string_view> files(console_file_names().begin(), console_file_names().end());
  const std::regex import_pattern(R"re((?:from|import)\s*['"]\./([^'"]+)['"]|@import url\("([^"]+)"\))re");
  int imports = 0;
  for (std::string_view name : console_file_names()) {
    if (!name.ends_with(".js") && !name.ends_with(".css")) continue;
    const std::string text(embedded_asset(name).value_or(""));
    const std::string folder(name.substr(0, name.rfind('/') + 1));
    for (auto match = std::sregex_iterator(text.begin(), text.end(), import_pattern); match != std::sregex_iterator();
         ++match) {
      const std::string target = folder + ((*match)[1].matched ? (*match)[1].str() : (*match)[2].str());
      SCOPED_TRACE(std::string(name) + " imports " + target);
      EXPECT_TRUE(files.contains(target));
      imports += 1;
    }
  }
  EXPECT_GT(imports, 20);  // the pattern still finds the imports it guards
}

}  // namespace
}  // namespace vorn
