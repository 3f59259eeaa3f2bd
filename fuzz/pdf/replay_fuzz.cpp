// Feeds arbitrary bytes to the page replay and draws every page it reads on
// a small raster: every input must end as pictures or an error message,
// never as a crash, hang or leak. Seed it with small PDFs the writer makes
// (the page image tests keep theirs with FR_KEEP_PAGE_IMAGES=1).
#include <cstddef>
#include <cstdint>
#include <string>

#include "pdf/page_images.h"
#include "pdf/page_replay.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fr::TfrxPDFReplay document;
  std::string error;
  if (!document.Open(std::string(reinterpret_cast<const char*>(data), size), error)) return 0;
  // A few pages at a low resolution: the drawing, not the pixels, is under test.
  for (int i = 0; i < document.PageCount() && i < 4; ++i) fr::RenderPDFPage(document, i, 9, error);
  return 0;
}
