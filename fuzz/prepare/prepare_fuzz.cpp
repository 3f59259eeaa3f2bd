// Arbitrary bytes as a report template: loaded, prepared against a four-row
// data source "ds" and exported to PDF in memory.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/prepare/prepare_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fr::fuzzprep::RunTemplate(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
