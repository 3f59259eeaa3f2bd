/*
 * Checks what a report's scripts may do with files, and reads or replaces whole files.
 * CheckScriptFileAccess resolves a relative name against the template's folder, canonicalises the
 * folder and the file the same way, and raises EReportError unless the file lies below that
 * folder. WriteWholeFile writes a temporary file from OpenFileBeside, syncs and closes it, then
 * renames it over the target.
 */
#include "report/file_access.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include "platform/temp_file.h"
#include "report/report.h"

namespace fr {

namespace fs = std::filesystem;

namespace {

// The folder a template's files may be read from; empty when there is none.
fs::path templateFolder(const TfrxReport& report) {
  // With no file name there is no folder, so every read is refused as well.
  if (report.FileName().empty()) return {};
  std::error_code ec;
  fs::path folder = fs::weakly_canonical(fs::absolute(report.FileName(), ec).parent_path(), ec);
  return ec ? fs::path() : folder;
}

// True only when the file has every component of the folder in order plus at least one more. The
// folder itself is therefore not inside; /t/a holds /t/a/b.txt.
bool inside(const fs::path& folder, const fs::path& file) {
  auto f = folder.begin(), p = file.begin();
  for (; f != folder.end(); ++f, ++p)
    if (p == file.end() || *f != *p) return false;
  return p != file.end();
}

}  // namespace

std::string ResolveTemplatePath(const TfrxReport& report, const std::string& fileName) {
  fs::path p(fileName);
  if (p.is_absolute() || report.FileName().empty()) return fileName;
  return (fs::path(report.FileName()).parent_path() / p).string();
}

void CheckScriptFileAccess(const TfrxReport* report, const std::string& fileName, bool write) {
  if (!report || report->ScriptFileAccess == sfaFull) return;
  auto refuse = [&](const std::string& why) {
    throw EReportError((write ? "Writing \"" : "Reading \"") + fileName + "\" is not allowed: " + why);
  };
  // refuse throws, so sfaNone stops any access here and sfaReadTemplateFolder stops every write.
  if (report->ScriptFileAccess == sfaNone) refuse("this report's scripts may not use files");
  if (write) refuse("this report's scripts may only read files in the template's folder");
  const fs::path folder = templateFolder(*report);
  if (folder.empty()) refuse("the report was not read from a file, so it has no folder of its own");
  std::error_code ec;
  // Links are followed, so a link in the folder cannot lead outside it.
  const fs::path file = fs::weakly_canonical(fs::absolute(ResolveTemplatePath(*report, fileName), ec), ec);
  // A path that fails to resolve is refused just like one outside the folder.
  if (ec || !inside(folder, file)) refuse("only files in the template's folder may be read");
}

std::string ReadWholeFile(const std::string& fileName) {
  // A device or a pipe would never end (or never start).
  std::error_code ec;
  if (fs::exists(fileName, ec) && !fs::is_regular_file(fileName, ec))
    throw EReportError("Cannot read " + fileName + ": it is not a file");
  std::ifstream f(fileName, std::ios::binary);
  if (!f) throw EReportError("Cannot open file " + fileName + ": " + std::strerror(errno));
  std::ostringstream s;
  s << f.rdbuf();
  if (f.bad()) throw EReportError("Cannot read file " + fileName);
  return s.str();
}

void WriteWholeFile(const std::string& fileName, std::string_view data) {
  std::string temp;
  const int fd = OpenFileBeside(fileName, temp);
  if (fd < 0) throw EReportError("Cannot create file " + fileName + ": " + std::strerror(errno));
  bool ok = true;
  std::size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    // An interrupted write is retried; any other error, or a write of zero bytes, fails.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) ok = false;
  if (::close(fd) != 0) ok = false;
  std::error_code ec;
  // Only a fully written and synced temporary file is renamed. Otherwise it is removed and the
  // target keeps its old content.
  if (ok) fs::rename(temp, fileName, ec);
  if (!ok || ec) {
    std::remove(temp.c_str());
    throw EReportError("Cannot write file " + fileName);
  }
}

}  // namespace fr
