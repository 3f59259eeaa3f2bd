#include "pdf/deflate.h"

#include <zlib.h>

#include <stdexcept>

namespace fr {

namespace {

// One compressor per thread, reset between streams: setting one up costs
// more than deflating a page's content, and a reset one writes the same
// bytes as a new one.
class Deflater {
 public:
  Deflater() {
    if (deflateInit(&FStream, Z_BEST_SPEED) == Z_OK) FReady = true;
  }
  ~Deflater() {
    if (FReady) deflateEnd(&FStream);
  }
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;

  std::string Run(std::string_view data) {
    if (!FReady || deflateReset(&FStream) != Z_OK) throw std::runtime_error("Stream compression failed");
    std::string out(deflateBound(&FStream, static_cast<uLong>(data.size())), '\0');
    FStream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    FStream.avail_in = static_cast<uInt>(data.size());
    FStream.next_out = reinterpret_cast<Bytef*>(out.data());
    FStream.avail_out = static_cast<uInt>(out.size());
    if (deflate(&FStream, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("Stream compression failed");
    out.resize(FStream.total_out);
    return out;
  }

 private:
  z_stream FStream{};
  bool FReady = false;
};

}  // namespace

std::string DeflateFast(std::string_view data) {
  // Streams past what zlib counts in one call go the one-shot way.
  if (data.size() > 0x3FFFFFFF) {
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::string out(size, '\0');
    const int rc = compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                             reinterpret_cast<const Bytef*>(data.data()), static_cast<uLong>(data.size()),
                             Z_BEST_SPEED);
    if (rc != Z_OK) throw std::runtime_error("Stream compression failed");
    out.resize(size);
    return out;
  }
  thread_local Deflater deflater;
  return deflater.Run(data);
}

}  // namespace fr
