// A temporary file in the system's temporary directory, removed when the
// object goes away.
#pragma once

#include <string>

namespace fr {

class TTempFile {
 public:
  // Creates an empty file named <prefix>XXXXXX in the temporary directory;
  // throws std::runtime_error with the directory when it cannot.
  explicit TTempFile(const std::string& prefix = "fr");
  ~TTempFile();
  TTempFile(TTempFile&& other) noexcept;
  TTempFile& operator=(TTempFile&& other) noexcept;
  TTempFile(const TTempFile&) = delete;
  TTempFile& operator=(const TTempFile&) = delete;

  const std::string& FileName() const { return path_; }
  // Gives up ownership: the file stays on disk.
  std::string Release();

 private:
  std::string path_;
};

std::string TempDirectory();

// Opens a new empty file beside `target` (same folder, so a rename can put it
// in place atomically) with the mode the user's umask gives any new file;
// mkstemp alone would make it private. Returns the descriptor and its name,
// or -1 with errno set.
int OpenFileBeside(const std::string& target, std::string& tempName);

}  // namespace fr
