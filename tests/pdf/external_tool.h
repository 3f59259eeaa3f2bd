// Runs an independent command-line tool on a file the test produced.
#pragma once

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/test_files.h"

namespace fr::testing {

struct ToolResult {
  int exitCode = -1;
  std::string output;  // stdout and stderr together
};

inline bool toolAvailable(const std::string& name) {
  return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

inline ToolResult runTool(const std::string& command) {
  ToolResult r;
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (!p) return r;
  std::array<char, 4096> buf;
  std::size_t n;
  while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) r.output.append(buf.data(), n);
  const int status = pclose(p);
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// Single-quoted for the shell.
inline std::string shellQuote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Written into the running test's own folder, which goes when the test ends.
inline std::filesystem::path writeTempFile(const std::string& name, const std::string& bytes) {
  const auto path = currentTestFolder() / name;
  writeFile(path, bytes);
  return path;
}

}  // namespace fr::testing
