// The PDF standard security handler, revision 3: RC4 with a 128-bit key.
// Prepared once per document; then encrypts each object's strings and streams.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace fr {

enum TfrxPDFEncBit : std::uint8_t { ePrint = 1, eModify = 2, eCopy = 4, eAnnot = 8 };
using TfrxPDFEncBits = std::uint8_t;  // a set of TfrxPDFEncBit
constexpr TfrxPDFEncBits AllPDFEncBits = ePrint | eModify | eCopy | eAnnot;

// The permission value P: bits from 64 upwards set, the four flags at 4..32.
std::int32_t PDFPermissions(TfrxPDFEncBits flags);

class EPDFSecurityError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TfrxPDFSecurity {
 public:
  // Derives O, the file key and U. The passwords are used byte for byte; an
  // empty owner password takes the user password. fileId is the document's
  // identifier as 32 hexadecimal digits (EPDFSecurityError otherwise).
  void Prepare(std::string_view userPassword, std::string_view ownerPassword, TfrxPDFEncBits flags,
               std::string_view fileId);

  bool Prepared() const { return FPrepared; }
  std::int32_t P() const { return FP; }
  const std::string& O() const { return FO; }            // 32 bytes
  const std::string& U() const { return FU; }            // 32 bytes
  const std::string& FileKey() const { return FKey; }    // 16 bytes

  // The RC4 key of one object (generation 0).
  std::string ObjectKey(int objectNumber) const;
  // Stream or string bytes of the object, encrypted from a fresh RC4 state.
  std::string EncryptData(int objectNumber, std::string_view data) const;
  // "(" + escaped encrypted bytes + ")".
  std::string EncryptedLiteral(int objectNumber, std::string_view bytes) const;
  // A text string (UTF-8) as an encrypted literal of its FE FF + UTF-16BE bytes.
  std::string EncryptedTextString(int objectNumber, std::string_view utf8) const;
  // The "/Encrypt << ... >>" lines for the trailer, each ending CR LF.
  std::string EncryptionDictionary() const;

 private:
  bool FPrepared = false;
  std::int32_t FP = 0;
  std::string FO, FU, FKey;
};

}  // namespace fr
