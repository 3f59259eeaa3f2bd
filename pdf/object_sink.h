// What the PDF writer offers to the parts that write objects into its file:
// object numbering, the output, and the document-wide stream settings.
#pragma once

#include <string>
#include <string_view>

namespace fr {

class TfrxPDFSecurity;

class TfrxPDFObjectSink {
 public:
  virtual ~TfrxPDFObjectSink() = default;
  // Records the current output position as the next object's offset; returns its number.
  virtual int NewObject() = 0;
  // The current output position becomes the offset of an object reserved earlier.
  virtual void SetObjectOffset(int objectNumber) = 0;
  virtual void Write(std::string_view bytes) = 0;
  virtual bool Compressed() const = 0;
  // The protection of the document, or null when it has none.
  virtual const TfrxPDFSecurity* Security() const = 0;
  // Writes the dictionary and stream of an object from its plain data,
  // compressed and encrypted as the document wants. A sink may do the work
  // later (on another thread), as long as the bytes land at this point of
  // the output; the default does it at once.
  virtual void WriteStream(int objectNumber, std::string data, std::string_view extraEntries);
};

}  // namespace fr
