/*
 * Builds numbered PDF objects over a TfrxPDFObjectSink. Begin or BeginAt records the object's
 * offset and writes its "n 0 obj" header, then Line, Raw, Stream and StreamData fill the body and
 * End closes it. Stream bytes come from PDFStreamBytes, which deflates first and then encrypts for
 * the object's number.
 */
#include "pdf/object_writer.h"

#include "pdf/deflate.h"
#include "pdf/security.h"

namespace fr {

std::string PDFRef(int objectNumber) { return std::to_string(objectNumber) + " 0 R"; }

std::string PDFStreamBytes(int objectNumber, std::string_view data, bool compressed, const TfrxPDFSecurity* security,
                           std::string_view extraEntries) {
  // Compression comes before encryption, so /Length counts the stored bytes after both steps,
  // while /Length1 keeps the plain size.
  std::string stored = compressed ? DeflateFast(data) : std::string(data);
  if (security) stored = security->EncryptData(objectNumber, stored);
  std::string out;
  out.reserve(stored.size() + 96);
  if (compressed)
    out += "<< /Filter /FlateDecode /Length " + std::to_string(stored.size()) + " /Length1 " +
           std::to_string(data.size());
  else
    out += "<< /Length " + std::to_string(stored.size());
  out += extraEntries;
  out += " >>\r\nstream\r\n";
  out += stored;
  // Readers want an end of line before "endstream"; it is not part of the data.
  if (compressed || (!stored.empty() && stored.back() != '\n')) out += "\r\n";
  out += "endstream\r\n";
  return out;
}

// The default builds the whole stream at once and writes it at the current position.
void TfrxPDFObjectSink::WriteStream(int objectNumber, std::string data, std::string_view extraEntries) {
  Write(PDFStreamBytes(objectNumber, data, Compressed(), Security(), extraEntries));
}

int TfrxPDFObjectWriter::Begin() {
  const int n = FSink.NewObject();
  Line(std::to_string(n) + " 0 obj");
  return n;
}

void TfrxPDFObjectWriter::BeginAt(int objectNumber) {
  FSink.SetObjectOffset(objectNumber);
  Line(std::to_string(objectNumber) + " 0 obj");
}

void TfrxPDFObjectWriter::Line(std::string_view text) {
  FSink.Write(text);
  FSink.Write("\r\n");
}

void TfrxPDFObjectWriter::Stream(int objectNumber, std::string data, std::string_view extraEntries) {
  FSink.WriteStream(objectNumber, std::move(data), extraEntries);
}

void TfrxPDFObjectWriter::StreamData(std::string_view bytes) {
  Line("stream");
  FSink.Write(bytes);
  // The leading CR LF is the line end readers want before "endstream"; Line adds the one after it.
  Line("\r\nendstream");
}

void TfrxPDFObjectWriter::End() { Line("endobj"); }

}  // namespace fr
