// Feeds arbitrary bytes to the PDF attachment reader: every input must end
// as an attachment or an error message, never as a crash, hang or leak.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "pdf/attachment_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // By name, by type, and with a password, so that the protected path runs too.
  fr::ReadPDFAttachment(bytes, "anketa.json");
  fr::ReadPDFAttachment(bytes, "application/json", "owner");
  return 0;
}
