// Writing numbered objects into a PDF file: headers, dictionary lines,
// streams, and the end of each object, over the writer's object sink.
#pragma once

#include <string>
#include <string_view>

#include "pdf/object_sink.h"

namespace fr {

class TfrxPDFSecurity;

// "n 0 R".
std::string PDFRef(int objectNumber);

// A whole stream as it stands in the file, from "<<" to "endstream" and its
// line end: the dictionary ("/Filter /FlateDecode /Length n /Length1 m" when
// compressed, "/Length n" otherwise, then the extra entries), "stream", the
// data deflated and/or encrypted for objectNumber, and "endstream".
std::string PDFStreamBytes(int objectNumber, std::string_view data, bool compressed, const TfrxPDFSecurity* security,
                           std::string_view extraEntries = {});

class TfrxPDFObjectWriter {
 public:
  explicit TfrxPDFObjectWriter(TfrxPDFObjectSink& sink) : FSink(sink) {}

  // A new object: its number recorded at the current position, and its header line.
  int Begin();
  // An object whose number was reserved earlier starts here.
  void BeginAt(int objectNumber);
  // One line of the object (CR LF added).
  void Line(std::string_view text);
  // Bytes as they are.
  void Raw(std::string_view bytes) { FSink.Write(bytes); }
  // The object's stream with its dictionary (see PDFStreamBytes).
  void Stream(int objectNumber, std::string data, std::string_view extraEntries = {});
  // Data already in its final form (a JPEG, a mask): "stream", the bytes, an
  // end of line, "endstream".
  void StreamData(std::string_view bytes);
  void End();

  TfrxPDFObjectSink& Sink() { return FSink; }

 private:
  TfrxPDFObjectSink& FSink;
};

}  // namespace fr
