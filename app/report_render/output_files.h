// Which files a run reads and writes, compared as the file system knows them,
// so that no output overwrites an input or another output under another
// spelling (a link, "./", a second hard link).
#pragma once

#include <compare>
#include <string>
#include <vector>

#include <sys/types.h>

namespace fr {

// Device and inode of an existing file (links followed); of a file still to
// be made, those of its folder with its name.
struct TFileIdentity {
  dev_t Device = 0;
  ino_t Inode = 0;
  std::string Name;  // only for a file still to be made
  auto operator<=>(const TFileIdentity&) const = default;
};

// False when neither the file nor its folder can be found (the write will
// fail with its own message).
bool IdentifyFile(const std::string& path, TFileIdentity& identity);

struct TFileRole {
  std::string Path;
  std::string Role;  // as a message names it: "the template", "--csv Rows", "--pdf"
};

// The first clash of an output with an input or an earlier output, as a
// message ("--pdf t.xml is the template"), or "" when there is none.
std::string FindFileClash(const std::vector<TFileRole>& inputs, const std::vector<TFileRole>& outputs);

}  // namespace fr
