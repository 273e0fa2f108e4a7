// Enters the folders of a collected tree again, by handle, for the item loop. It
// keeps the chain of open folders from an anchor down to the folder last entered,
// and every time checks each step of that chain: still an entry of its parent under
// the same name, not a link, the same device and inode as when it was collected. A
// folder renamed, or swapped for a link or another folder, since collection thus
// ends the items below it with a clear failure instead of leading the job anywhere
// else. Not thread-safe: one walker per run, on the job's thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/item_texts.hpp"
#include "engine/target_collection.hpp"
#include "platform/file_system.hpp"

namespace vorn {

class FolderWalker {
 public:
  FolderWalker(platform::FileSystem& file_system, const std::vector<FolderNode>& folders)
      : file_system_(file_system), folders_(folders) {}

  // The open folder `node`, checked all the way down; else the item's error text.
  // The pointer stays valid until the next enter; folders below `node` are closed.
  Result<platform::Folder*> enter(std::uint32_t node);

 private:
  struct Step {
    std::uint32_t node;
    std::unique_ptr<platform::Folder> folder;
  };

  // Whether step `depth` of the chain still is what was collected.
  bool is_unchanged(std::size_t depth);
  Status open_step(std::uint32_t node);

  platform::FileSystem& file_system_;
  const std::vector<FolderNode>& folders_;
  std::vector<Step> chain_;
};

}  // namespace vorn
