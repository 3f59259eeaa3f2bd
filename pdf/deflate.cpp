#include "pdf/deflate.h"

#include <zlib.h>

#include <stdexcept>

namespace fr {

std::string DeflateFast(std::string_view data) {
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  std::string out(size, '\0');
  const int rc = compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
                           static_cast<uLong>(data.size()), Z_BEST_SPEED);
  if (rc != Z_OK) throw std::runtime_error("Stream compression failed");
  out.resize(size);
  return out;
}

}  // namespace fr
