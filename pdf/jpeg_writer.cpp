/*
 * Wraps libjpeg in both directions, entirely in memory: EncodeJPEG compresses a grey or RGB pixel
 * buffer into a JPEG held in a string, and DecodeJPEG expands a JPEG held in a string into RGB
 * pixels. Both install onError in place of libjpeg's fatal exit. It formats the message into the
 * ErrorManager and longjmps back to the setjmp in the calling function, which destroys the codec
 * object and returns false with the message. Decoding reads only the header first, and refuses a
 * picture whose claimed pixel count exceeds MaxDecodedPixels before any pixel memory is taken.
 */
#include "pdf/jpeg_writer.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>  // jpeglib.h needs FILE
#include <cstdlib>

#include <jpeglib.h>

namespace fr {
namespace {

// libjpeg reports fatal errors through error_exit, which must not return.
struct ErrorManager {
  // pub must stay the first member: libjpeg keeps only a pointer to it, and onError casts that
  // pointer back to the whole ErrorManager.
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void onError(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, err->message);
  // Control comes back at the setjmp in EncodeJPEG or DecodeJPEG with the value 1, so that
  // function's failure branch runs instead of the libjpeg call that failed.
  std::longjmp(err->jump, 1);
}

void onMessage(j_common_ptr) {}  // warnings are not for the user's console

// Caps an image given to EncodeJPEG at 268,435,456 pixels, for example 16384 x 16384.
constexpr long kMaxPixels = 1L << 28;

}  // namespace

bool EncodeJPEG(const TJPEGImage& image, int quality, std::string& out, std::string* error) {
  out.clear();
  // The pixel count is checked against the cap before it is multiplied by the components for the
  // buffer size check.
  if (image.Width <= 0 || image.Height <= 0 || (image.Components != 1 && image.Components != 3) ||
      static_cast<long>(image.Width) * image.Height > kMaxPixels ||
      image.Pixels.size() != static_cast<std::size_t>(image.Width) * image.Height * image.Components) {
    if (error) *error = "invalid image for JPEG encoding";
    return false;
  }
  jpeg_compress_struct cinfo;
  ErrorManager err;
  cinfo.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = onError;
  err.pub.output_message = onMessage;
  // libjpeg's memory destination mallocs the buffer; both paths free it. Their
  // addresses are taken, so they live in memory across the longjmp.
  unsigned char* buf = nullptr;
  unsigned long len = 0;
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&cinfo);
    std::free(buf);
    if (error) *error = std::string("JPEG encoding failed: ") + err.message;
    return false;
  }
  jpeg_create_compress(&cinfo);
  jpeg_mem_dest(&cinfo, &buf, &len);
  cinfo.image_width = static_cast<JDIMENSION>(image.Width);
  cinfo.image_height = static_cast<JDIMENSION>(image.Height);
  cinfo.input_components = image.Components;
  cinfo.in_color_space = image.Components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&cinfo);
  // Out-of-range qualities are clamped rather than refused: 0 becomes 1 and 150 becomes 100.
  jpeg_set_quality(&cinfo, quality < 1 ? 1 : quality > 100 ? 100 : quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  const std::size_t stride = static_cast<std::size_t>(image.Width) * image.Components;
  while (cinfo.next_scanline < cinfo.image_height) {
    // next_scanline picks the row: row r starts r * Width * Components bytes in. JSAMPROW is not
    // const, hence the cast; the encoder only reads the row.
    JSAMPROW row = const_cast<JSAMPROW>(image.Pixels.data() + cinfo.next_scanline * stride);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  // Copies out of libjpeg's buffer before that buffer is freed on the next lines.
  out.assign(reinterpret_cast<const char*>(buf), len);
  jpeg_destroy_compress(&cinfo);
  std::free(buf);
  return true;
}

long MaxDecodedPixels(std::size_t dataBytes) {
  // A real picture holds at least a bit or so per 8 x 8 block; a header
  // that claims far more pixels than its data can carry is refused before
  // the memory for them is taken.
  constexpr long kFloor = 4L << 20, kPerByte = 1000, kCeiling = 50L << 20;
  // Example: 10,000 bytes allow 4,194,304 + 10,000,000 = 14,194,304 pixels. From about 48,235
  // bytes upward, the ceiling of 52,428,800 pixels applies.
  const long bytes = static_cast<long>(std::min<std::size_t>(dataBytes, static_cast<std::size_t>(kCeiling)));
  return std::min(kCeiling, kFloor + kPerByte * bytes);
}

bool DecodeJPEG(std::string_view data, TJPEGImage& out, std::string* error) {
  out = TJPEGImage{};
  if (data.size() < 4) {
    if (error) *error = "not a JPEG picture";
    return false;
  }
  jpeg_decompress_struct cinfo;
  ErrorManager err;
  cinfo.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = onError;
  err.pub.output_message = onMessage;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    // The failure can come while the rows are read, so the half-filled pixels are dropped.
    out = TJPEGImage{};
    if (error) *error = std::string("broken JPEG picture: ") + err.message;
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(data.data()), static_cast<unsigned long>(data.size()));
  jpeg_read_header(&cinfo, TRUE);
  // Set after the header is read, so that grey pictures are expanded to three components as well.
  cinfo.out_color_space = JCS_RGB;
  const long pixels = static_cast<long>(cinfo.image_width) * static_cast<long>(cinfo.image_height);
  // Uses the header's size before jpeg_start_decompress, which is where libjpeg starts taking
  // memory for the picture.
  if (pixels > MaxDecodedPixels(data.size())) {
    jpeg_destroy_decompress(&cinfo);
    if (error)
      *error = "JPEG picture of " + std::to_string(cinfo.image_width) + " x " + std::to_string(cinfo.image_height) +
               " pixels is too large for its " + std::to_string(data.size()) + " bytes";
    return false;
  }
  jpeg_start_decompress(&cinfo);
  out.Width = static_cast<int>(cinfo.output_width);
  out.Height = static_cast<int>(cinfo.output_height);
  out.Components = 3;
  const std::size_t stride = static_cast<std::size_t>(out.Width) * 3;
  out.Pixels.resize(stride * out.Height);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = out.Pixels.data() + cinfo.output_scanline * stride;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return true;
}

}  // namespace fr
