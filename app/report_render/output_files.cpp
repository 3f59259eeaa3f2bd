/*
 * Tells whether paths name the same file by device and inode, and finds an output that would
 * overwrite an input or another output. IdentifyFile stats the path, following links; for a path
 * that does not exist yet it takes the folder the write will land in plus the file name.
 * FindFileClash identifies every input once, then checks each output in turn against all inputs
 * and then against the earlier outputs, returning the first clash as a message.
 */
#include "app/report_render/output_files.h"

#include <filesystem>

#include <sys/stat.h>

#include "platform/temp_file.h"

namespace fr {

bool IdentifyFile(const std::string& path, TFileIdentity& identity) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    // An existing file carries no name, so two spellings or hard links of it compare equal.
    identity = {st.st_dev, st.st_ino, {}};
    return true;
  }
  // Where the write will make it: a dangling link leads elsewhere.
  const std::filesystem::path target(ResolveOutputPath(path));
  const std::string folder = target.has_parent_path() ? target.parent_path().string() : ".";
  if (::stat(folder.c_str(), &st) != 0) return false;
  // For example "out/a.pdf" and "./out/a.pdf", neither yet made, both give the folder out's device
  // and inode with "a.pdf".
  identity = {st.st_dev, st.st_ino, target.filename().string()};
  return true;
}

std::string FindFileClash(const std::vector<TFileRole>& inputs, const std::vector<TFileRole>& outputs) {
  std::vector<TFileIdentity> in(inputs.size()), out(outputs.size());
  std::vector<bool> inKnown(inputs.size()), outKnown(outputs.size());
  // A file that cannot be identified takes part in no clash.
  for (std::size_t i = 0; i < inputs.size(); ++i) inKnown[i] = IdentifyFile(inputs[i].Path, in[i]);
  for (std::size_t o = 0; o < outputs.size(); ++o) {
    outKnown[o] = IdentifyFile(outputs[o].Path, out[o]);
    if (!outKnown[o]) continue;
    for (std::size_t i = 0; i < inputs.size(); ++i)
      if (inKnown[i] && in[i] == out[o])
        return outputs[o].Role + " " + outputs[o].Path + " is " + inputs[i].Role +
               (inputs[i].Path == outputs[o].Path ? std::string() : " " + inputs[i].Path);
    // Only earlier outputs are checked, so each pair is reported once, the earlier one named
    // first.
    for (std::size_t e = 0; e < o; ++e)
      if (outKnown[e] && out[e] == out[o])
        return outputs[e].Role + " and " + outputs[o].Role + " name the same file" +
               (outputs[e].Path == outputs[o].Path ? " " + outputs[o].Path
                                                   : ": " + outputs[e].Path + " and " + outputs[o].Path);
  }
  return {};
}

}  // namespace fr
