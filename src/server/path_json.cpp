// Scan and picked item objects.
#include "server/path_json.hpp"

#include "storage/path_description.hpp"
#include "util/size_text.hpp"

namespace vorn {

Json path_item_json(std::string_view path_text) {
  const PathDescription d = describe_path(path_text);
  return Json{{"error", nullptr},
              {"name", d.name},
              {"path", d.path},
              {"size_bytes", d.size_bytes},
              {"size_formatted", format_size(d.size_bytes)},
              {"type", d.is_directory ? "directory" : "file"}};
}

}  // namespace vorn
