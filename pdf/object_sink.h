// What the PDF writer offers to the parts that write objects into its file:
// object numbering, the output, and the document-wide stream settings.
#pragma once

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
};

}  // namespace fr
