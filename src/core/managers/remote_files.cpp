/*
 * Lists and reads a ledger's remote files through the Storage. read_remote_configs lists "*.toml"
 * in remotes_dir with list_remote_files, then reads and parses each path in turn with
 * read_remote_file, and stops at the first failure, so no partial list is ever returned. Read and
 * parse errors get context that names the file, quoted by quoted_path.
 */
#include "core/managers/remote_files.hpp"

#include "core/base/text.hpp"
#include "core/base/utf8.hpp"

namespace drev {

namespace {

// The native path goes through lossy_utf8 before quoting, so a path that is not valid UTF-8 can
// still appear in a message.
std::string quoted_path(const Path& path) { return debug_quoted(lossy_utf8(path.native())); }

}  // namespace

Task<std::vector<Path>> list_remote_files(const Storage& storage) {
  auto files = co_await storage.list_files(storage.remotes_dir(), "*.toml");
  if (!files) {
    co_return fail(std::move(files.error()).context("Failed to list remote config files"));
  }
  co_return std::move(*files);
}

Task<Remote> read_remote_file(const Storage& storage, Path path) {
  auto text = co_await storage.read_string(path);
  if (!text) {
    co_return fail(
        std::move(text.error()).context(cat("Failed to read remote file: ", quoted_path(path))));
  }
  auto remote = Remote::from_toml(*text);
  if (!remote) {
    co_return fail(std::move(remote.error())
                       .context(cat("Failed to parse remote config: ", quoted_path(path))));
  }
  co_return std::move(*remote);
}

Task<std::vector<Remote>> read_remote_configs(const Storage& storage) {
  auto files = co_await list_remote_files(storage);
  if (!files) co_return fail(std::move(files).error());
  std::vector<Remote> remotes;
  // Each path is moved into read_remote_file because the listed vector is not used after this
  // loop.
  for (Path& path : *files) {
    auto remote = co_await read_remote_file(storage, std::move(path));
    if (!remote) co_return fail(std::move(remote).error());
    remotes.push_back(std::move(*remote));
  }
  co_return remotes;
}

}  // namespace drev
