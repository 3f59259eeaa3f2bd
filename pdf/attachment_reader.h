// Reading a file attached to a PDF document: the embedded files of the
// catalogue's name tree and its associated files. Reads what this writer
// makes and, tolerably, what others make: cross-reference tables or streams
// (compressed, with PNG predictors), object streams, and documents protected
// by the standard security handler with RC4 (revisions 2 and 3), given the
// user or owner password, or none when the user password is empty.
//
// The input is untrusted: every read is bounds-checked, nesting and chains
// are bounded, and inflated data is capped; a damaged file gives an error.
#pragma once

#include <string>
#include <string_view>

namespace fr {

struct TfrxPDFAttachmentResult {
  bool Ok = false;
  std::string Error;  // why not, when not Ok
  std::string Name;
  std::string MimeType;
  std::string Data;
};

// The first attachment whose file name or MIME type equals nameOrMime.
TfrxPDFAttachmentResult ReadPDFAttachment(std::string_view pdf, std::string_view nameOrMime,
                                          std::string_view password = {});

}  // namespace fr
