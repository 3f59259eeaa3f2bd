// Temporary files, and output files replaced only by complete new ones.
// Files made here are removed when the process is stopped by a signal once
// InstallSignalCleanup has run.
#pragma once

#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>

namespace fr {

// A temporary file in the system's temporary directory, removed when the
// object goes away.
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
  int slot_ = -1;  // in the list of files removed on a fatal signal
};

std::string TempDirectory();

// A file that cannot be written; what() names the file and the reason,
// Reason() is the reason alone ("Permission denied").
class EFileWriteError : public std::runtime_error {
 public:
  EFileWriteError(const std::string& fileName, const std::string& reason)
      : std::runtime_error(fileName + ": " + reason), FReason(reason) {}
  const std::string& Reason() const noexcept { return FReason; }

 private:
  std::string FReason;
};

// Writes an output file so that it is either the old file or the complete
// new one, never half of it:
// - a regular file (or a new one) is written as a temporary file beside it,
//   which Commit renames over it; the temporary file takes the old file's
//   mode and, where the process may give it, its owner and group;
// - a symbolic link is followed: its target is replaced and the link stays;
// - a device, FIFO or socket is written through, never replaced;
// - a folder is refused (EISDIR).
// Without Commit (an error, an exception) the temporary file is removed.
class TFileReplacement {
 public:
  // Throws EFileWriteError when the file cannot be written.
  explicit TFileReplacement(const std::string& target);
  ~TFileReplacement();
  TFileReplacement(const TFileReplacement&) = delete;
  TFileReplacement& operator=(const TFileReplacement&) = delete;

  // The stream to write; a failed write remembers why for Commit.
  std::ostream& Stream() { return *FStream; }
  // Where the data goes now: the temporary file, or the special file itself.
  const std::string& FileName() const { return FFileName; }
  // The file that gets the data: the name given, with links followed.
  const std::string& Target() const { return FTarget; }
  bool WritesThrough() const { return FThrough; }

  // Flushes, syncs and puts the new file in place. Throws EFileWriteError
  // with the reason (a full disk, the file-size limit...); the old file is
  // then left as it was.
  void Commit();
  // Removes the temporary file; the target stays as it was.
  void Discard();

 private:
  class Buffer;
  std::string FGiven, FTarget, FFileName;
  int FFd = -1;
  int FSlot = -1;
  bool FThrough = false, FDone = false;
  std::unique_ptr<Buffer> FBuffer;
  std::unique_ptr<std::ostream> FStream;
};

// The file a write of `path` lands in: symbolic links followed, also a link
// whose target does not exist yet (the write creates it). Special files
// reached through /proc links keep the name given.
std::string ResolveOutputPath(const std::string& path);

// Opens a new empty file beside `target` (same folder, so a rename can put it
// in place atomically) with a short hidden name, the mode of an existing
// target (else the one the user's umask gives any new file; mkstemp alone
// would make it private). Returns the descriptor and its name, or -1 with
// errno set. TFileReplacement does the whole job: links, special files,
// owner, removal on failure and on signals.
int OpenFileBeside(const std::string& target, std::string& tempName);

// From this call on, a process stopped by SIGHUP, SIGINT, SIGQUIT, SIGTERM or
// SIGPIPE first removes the temporary files made here that are still
// present, then dies by that signal as it would have. SIGXFSZ is ignored, so
// that a write past the file-size limit fails with "File too large" and the
// writer reports it. `hook`, when given, runs first in the handler and must
// be async-signal-safe.
void InstallSignalCleanup(void (*hook)(int signal) = nullptr);

}  // namespace fr
