#pragma once
#include <filesystem>
#include <string>

namespace nimbo::testing {

// A fresh folder under the system's temporary folder, removed with the object.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // `name` (UTF-8, "/" between components) inside the folder.
    std::filesystem::path operator/(const std::string& name) const;

  private:
    std::filesystem::path path_;
};

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const std::string& content);

}  // namespace nimbo::testing
