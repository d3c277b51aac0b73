// A scratch directory for tests that work with files, removed afterwards,
// and small file helpers.
#ifndef STROVEX_TESTS_TEMP_DIR_H
#define STROVEX_TESTS_TEMP_DIR_H

#include <string>
#include <vector>

namespace strovex_test {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  // Names in the directory (hidden ones included), sorted.
  std::vector<std::string> List() const;

 private:
  std::string path_;
};

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);
bool FileExists(const std::string& path);
// Whether files without a name (O_TMPFILE) can be made in `dir`: there the
// tool's output has no name until it is complete.
bool UnnamedFilesIn(const TempDir& dir);

}  // namespace strovex_test

#endif
