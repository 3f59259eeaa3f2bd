#include "platform/temp_file.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace fr {

std::string TempDirectory() {
  std::error_code ec;
  auto p = std::filesystem::temp_directory_path(ec);
  return ec ? std::string("/tmp") : p.string();
}

int OpenFileBeside(const std::string& target, std::string& tempName) {
  std::vector<char> buf(target.begin(), target.end());
  for (char c : std::string_view(".tmpXXXXXX")) buf.push_back(c);
  buf.push_back('\0');
  const int fd = mkstemp(buf.data());
  if (fd < 0) return -1;
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  tempName = buf.data();
  return fd;
}

TTempFile::TTempFile(const std::string& prefix) {
  std::string base = prefix;
  for (char& c : base)
    if (c == '/') c = '_';
  std::string templ = (std::filesystem::path(TempDirectory()) / (base + "XXXXXX")).string();
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  int fd = mkstemp(buf.data());
  if (fd < 0)
    throw std::runtime_error("Cannot create a temporary file in " + TempDirectory() + ": " + std::strerror(errno));
  close(fd);
  path_ = buf.data();
}

TTempFile::~TTempFile() {
  if (!path_.empty()) {
    std::error_code ec;
    std::filesystem::remove(path_, ec);
  }
}

TTempFile::TTempFile(TTempFile&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }

TTempFile& TTempFile::operator=(TTempFile&& other) noexcept {
  if (this != &other) {
    if (!path_.empty()) {
      std::error_code ec;
      std::filesystem::remove(path_, ec);
    }
    path_ = std::move(other.path_);
    other.path_.clear();
  }
  return *this;
}

std::string TTempFile::Release() {
  std::string p = std::move(path_);
  path_.clear();
  return p;
}

}  // namespace fr
