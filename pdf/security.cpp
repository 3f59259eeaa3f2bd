/*
 * Computes the revision-3 standard security values and encrypts each object's data with them.
 * Prepare must run first. It decodes the hex identifier, derives O from the owner password,
 * derives the file key from the padded user password, O, P and the identifier, and derives U from
 * that key. ObjectKey, EncryptData and the literal and dictionary helpers only read FKey, FO, FU
 * and FP as Prepare left them. Every string or stream is encrypted from a fresh RC4 state whose
 * key is an MD5 of the file key and the object number.
 */
#include "pdf/security.h"

#include "pdf/md5.h"
#include "pdf/rc4.h"
#include "pdf/text_string.h"

namespace fr {

namespace {

// The fixed 32-byte pad of the standard handler; passwords shorter than 32 bytes are completed
// with its leading bytes.
constexpr unsigned char kPadding[32] = {0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E,
                                        0x56, 0xFF, 0xFA, 0x01, 0x08, 0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68,
                                        0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};

// Truncates to 32 bytes, then appends the first 32 - n pad bytes: a 5-byte password gets 27 pad
// bytes and an empty one gets the whole pad.
std::string padPassword(std::string_view password) {
  std::string out(password.substr(0, 32));
  out.append(reinterpret_cast<const char*>(kPadding), 32 - out.size());
  return out;
}

std::string digestBytes(const TfrxMD5Digest& d) { return std::string(d.begin(), d.end()); }

std::string md5(std::string_view data) { return digestBytes(MD5Digest(data)); }

// Revision 3 encrypts 20 times: the key itself, then the key XORed with 1..19.
std::string crypt20(const std::string& key, std::string data) {
  // Each pass goes through RC4Crypt and so starts a fresh RC4 state; only the data carries over
  // from one pass to the next.
  for (int pass = 0; pass < 20; ++pass) {
    std::string k = key;
    for (char& c : k) c = static_cast<char>(c ^ pass);
    data = RC4Crypt(k, data);
  }
  return data;
}

// Both letter cases are accepted; -1 marks a character that is not a hex digit.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// Unknown bits are masked off first. For example, ePrint|eCopy = 5 gives -64 + 20 = -44, which
// sets the bits of value 4 and 16 and every bit from 64 upward.
std::int32_t PDFPermissions(TfrxPDFEncBits flags) {
  return -64 + 4 * static_cast<std::int32_t>(flags & AllPDFEncBits);
}

void TfrxPDFSecurity::Prepare(std::string_view userPassword, std::string_view ownerPassword,
                              TfrxPDFEncBits flags, std::string_view fileId) {
  // Cleared first so that a throw below leaves Prepared() false.
  FPrepared = false;
  if (fileId.size() != 32) throw EPDFSecurityError("Invalid document identifier");
  // Two digits per byte, high digit first: "0A" becomes byte 10.
  std::string id(16, '\0');
  for (int i = 0; i < 16; ++i) {
    const int hi = hexValue(fileId[2 * i]), lo = hexValue(fileId[2 * i + 1]);
    if (hi < 0 || lo < 0) throw EPDFSecurityError("Invalid document identifier");
    id[i] = static_cast<char>(hi * 16 + lo);
  }
  if (ownerPassword.empty()) ownerPassword = userPassword;
  FP = PDFPermissions(flags);
  const std::string user = padPassword(userPassword);

  // O: MD5 of the padded owner password, rehashed 50 times, is the RC4 key that encrypts the
  // padded user password in 20 passes.
  std::string ownerKey = md5(padPassword(ownerPassword));
  for (int i = 0; i < 50; ++i) ownerKey = md5(ownerKey);
  FO = crypt20(ownerKey, user);

  std::string seed = user + FO;
  // P enters the seed as four bytes, low byte first: -44 adds D4 FF FF FF.
  const auto p = static_cast<std::uint32_t>(FP);
  for (int i = 0; i < 4; ++i) seed += static_cast<char>((p >> (8 * i)) & 0xFF);
  seed += id;
  FKey = md5(seed);
  // Each MD5 digest is 16 bytes, so the file key is the full 128 bits that EncryptionDictionary
  // declares.
  for (int i = 0; i < 50; ++i) FKey = md5(FKey);

  // U: MD5 of the pad and the identifier, encrypted in 20 passes under the file key, then filled
  // out to 32 bytes with zeros.
  FU = crypt20(FKey, md5(std::string(reinterpret_cast<const char*>(kPadding), 32) + id));
  FU.append(16, '\0');
  FPrepared = true;
}

// The seed is the low three bytes of the object number, low byte first, followed by two zero
// generation bytes. Object 7 appends 07 00 00 00 00, and the 21-byte seed hashes to a 16-byte key.
std::string TfrxPDFSecurity::ObjectKey(int objectNumber) const {
  std::string seed = FKey;
  const auto n = static_cast<std::uint32_t>(objectNumber);
  for (int i = 0; i < 3; ++i) seed += static_cast<char>((n >> (8 * i)) & 0xFF);
  seed.append(2, '\0');
  return md5(seed);
}

std::string TfrxPDFSecurity::EncryptData(int objectNumber, std::string_view data) const {
  return RC4Crypt(ObjectKey(objectNumber), data);
}

std::string TfrxPDFSecurity::EncryptedLiteral(int objectNumber, std::string_view bytes) const {
  std::string out = "(";
  out += PDFEscapeLiteral(EncryptData(objectNumber, bytes));
  out += ')';
  return out;
}

std::string TfrxPDFSecurity::EncryptedTextString(int objectNumber, std::string_view utf8) const {
  return EncryptedLiteral(objectNumber, PDFTextBytes(utf8));
}

std::string TfrxPDFSecurity::EncryptionDictionary() const {
  // O and U hold raw bytes, so they go through PDFEscapeLiteral; /V 2, /R 3 and /Length 128
  // describe the scheme Prepare computed.
  return "/Encrypt <<\r\n/Filter /Standard\r\n/V 2\r\n/R 3\r\n/Length 128\r\n/P " + std::to_string(FP) +
         "\r\n/O (" + PDFEscapeLiteral(FO) + ")\r\n/U (" + PDFEscapeLiteral(FU) + ")\r\n>>\r\n";
}

}  // namespace fr
