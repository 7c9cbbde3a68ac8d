// A key file in a directory of its own under the temporary directory, both
// removed when it goes. The directory is made afresh for each one, which
// keeps test processes that run side by side apart.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <span>
#include <string>
#include <system_error>

namespace support {

class KeyFile {
public:
  explicit KeyFile(std::span<const uint8_t> bytes) {
    std::random_device entropy;
    std::error_code error;
    do {
      directory_ = std::filesystem::temp_directory_path() /
                   ("kestrix-key-" + std::to_string(entropy()) + std::to_string(entropy()));
    } while (!std::filesystem::create_directory(directory_, error) && !error);
    path_ = (directory_ / "kestrix.exe").string();
    Write(bytes);
  }
  ~KeyFile() {
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
  }
  KeyFile(const KeyFile &) = delete;
  KeyFile &operator=(const KeyFile &) = delete;

  const std::string &Path() const { return path_; }

  // New contents under the same name, for a stream that has it open.
  void Write(std::span<const uint8_t> bytes) const {
    std::ofstream out(path_, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }

private:
  std::filesystem::path directory_;
  std::string path_;
};

} // namespace support
