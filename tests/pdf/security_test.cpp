// The standard security handler against values made by an independent PDF
// library, and small protected files opened by independent readers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/pdf/hex.h"
#include "pdf/md5.h"
#include "pdf/security.h"
#include "pdf/text_string.h"
#include "tests/pdf/external_tool.h"

namespace fr {
namespace {

using test::toHex;

// Each case gives flags and the expected signed P value. -64 is 0xFFFFFFC0: all bits from 7 upward
// are set and bits 1 to 6 are clear. ePrint adds 4, eModify 8, eCopy 16 and eAnnot 32. So ePrint |
// eCopy gives -64 + 4 + 16 = -44, and all four give -64 + 60 = -4.
TEST(PDFPermissions, FlagsMapToPermissionBits) {
  const struct {
    TfrxPDFEncBits flags;
    std::int32_t p;
  } cases[] = {
      {AllPDFEncBits, -4}, {0, -64}, {ePrint, -60}, {eModify, -56}, {eCopy, -48}, {eAnnot, -32},
      {ePrint | eCopy, -44},
      {0xF0, -64},  // bits outside the set grant nothing
  };
  for (const auto& c : cases) EXPECT_EQ(PDFPermissions(c.flags), c.p) << "flags " << int(c.flags);
}

// O, U and the file key as computed by qpdf for the same passwords,
// permissions and identifier.
TEST(PDFSecurity, KeysMatchAnIndependentImplementation) {
  // Each case gives the two passwords, the 32-digit hex identifier and the expected O, the first
  // 16 bytes of U and the file key, all as lowercase hex.
  const struct {
    const char* user;
    const char* owner;
    const char* id;
    const char* o;
    const char* u16;
    const char* key;
  } cases[] = {
      {"u", "o", "b32c2db1bcc9926c34564135190a4844",
       "2a2f0a1990192c60114730bdcd39f37828a53c89a340dd473c85299dc5258e1c", "c53a4bcf6af19b4ac1d497b001ecc904",
       "d6f418e17e782b66e367b70dff7d9dc1"},
      {"", "secret", "bac266e95cd1568cbc5158aca112ac52",
       "5588040988e54a8ae991ac9d80aac232a494d494b4bcc37a4dcc6d07206c9192", "e7a259f8a370f8b0283fce6cbf7c0155",
       "f06afe861a0652fe0a0a4b8720444ab1"},
  };
  for (const auto& c : cases) {
    TfrxPDFSecurity sec;
    // The identifier is passed as 32 hex digits, which Prepare turns into bytes.
    sec.Prepare(c.user, c.owner, AllPDFEncBits, c.id);
    EXPECT_EQ(sec.P(), -4);
    EXPECT_EQ(toHex(sec.O()), c.o) << c.user << "/" << c.owner;
    EXPECT_EQ(toHex(sec.FileKey()), c.key) << c.user << "/" << c.owner;
    // U is 32 bytes. Only the first 16 are compared with qpdf; the other 16 must be zero bytes.
    ASSERT_EQ(sec.U().size(), 32u);
    EXPECT_EQ(toHex(sec.U().substr(0, 16)), c.u16) << c.user << "/" << c.owner;
    EXPECT_EQ(sec.U().substr(16), std::string(16, '\0'));
  }
}

TEST(PDFSecurity, EmptyOwnerPasswordTakesTheUserPassword) {
  const char* id = "00112233445566778899aabbccddeeff";
  TfrxPDFSecurity onlyUser, both;
  // An empty owner password must give the same O and file key as using the user password for both.
  onlyUser.Prepare("pw", "", AllPDFEncBits, id);
  both.Prepare("pw", "pw", AllPDFEncBits, id);
  EXPECT_EQ(onlyUser.O(), both.O());
  EXPECT_EQ(onlyUser.FileKey(), both.FileKey());
}

TEST(PDFSecurity, PasswordsLongerThan32BytesAreCut) {
  const char* id = "00112233445566778899aabbccddeeff";
  const std::string base(32, 'k');
  TfrxPDFSecurity a, b;
  // A 32-byte password fills the pad completely, so bytes past the 32nd must change nothing.
  a.Prepare(base, "", AllPDFEncBits, id);
  b.Prepare(base + "ignored", "", AllPDFEncBits, id);
  EXPECT_EQ(a.FileKey(), b.FileKey());
}

TEST(PDFSecurity, MalformedIdentifierIsRefused) {
  // The identifiers are empty, too short (8 digits), not hex, and too long (34 digits).
  for (const char* id : {"", "00112233", "zz112233445566778899aabbccddeeff", "00112233445566778899aabbccddeeff00"}) {
    TfrxPDFSecurity sec;
    EXPECT_THROW(sec.Prepare("a", "b", AllPDFEncBits, id), EPDFSecurityError) << id;
    // A refused identifier must leave the handler unprepared.
    EXPECT_FALSE(sec.Prepared());
  }
}

TEST(PDFSecurity, ObjectDataIsEncryptedPerObjectAndKeepsItsLength) {
  TfrxPDFSecurity sec;
  sec.Prepare("user", "owner", AllPDFEncBits, "00112233445566778899aabbccddeeff");
  const std::string data = "BT /F0 12 Tf 10 10 Td <0041> Tj ET\r\n";
  const std::string e5 = sec.EncryptData(5, data), e6 = sec.EncryptData(6, data);
  // RC4 keeps the length, so the stream's /Length does not change with encryption.
  EXPECT_EQ(e5.size(), data.size());
  EXPECT_NE(e5, data);
  // Different object numbers give different keys, so the same data encrypts differently.
  EXPECT_NE(e5, e6);
  EXPECT_EQ(sec.EncryptData(5, e5), data);  // the same key stream decrypts
  // The object key hashes the file key, three bytes of the number and generation 0.
  std::string seed = sec.FileKey() + std::string("\x05\x01\x00\x00\x00", 5);
  const auto d = MD5Digest(seed);
  // The object key is the whole 16-byte digest of that seed.
  EXPECT_EQ(sec.ObjectKey(0x105), std::string(d.begin(), d.end()));
  // 0x1000105 differs from 0x105 only in its fourth byte, which does not enter the seed, so both
  // give the same key.
  EXPECT_EQ(sec.ObjectKey(0x1000105), sec.ObjectKey(0x105));  // only three bytes enter
}

TEST(PDFSecurity, EncryptionDictionaryLines) {
  TfrxPDFSecurity sec;
  sec.Prepare("u", "o", ePrint, "b32c2db1bcc9926c34564135190a4844");
  const std::string dict = sec.EncryptionDictionary();
  // ePrint alone gives P = -60. The V, R and Length lines are fixed.
  const std::string head = "/Encrypt <<\r\n/Filter /Standard\r\n/V 2\r\n/R 3\r\n/Length 128\r\n/P -60\r\n/O (";
  EXPECT_EQ(dict.substr(0, head.size()), head);
  // O and U are written as literal strings through PDFEscapeLiteral, because their raw bytes can
  // contain parentheses and backslashes.
  EXPECT_NE(dict.find(")\r\n/U (" + PDFEscapeLiteral(sec.U()) + ")\r\n>>\r\n"), std::string::npos);
  EXPECT_NE(dict.find("/O (" + PDFEscapeLiteral(sec.O()) + ")"), std::string::npos);
}

TEST(PDFTextString, BytesAndEscapes) {
  // Text strings are UTF-16BE after the FE FF mark, so an empty string gives just the mark.
  EXPECT_EQ(PDFTextBytes(""), std::string("\xFE\xFF", 2));
  EXPECT_EQ(PDFTextBytes("A\xD0\xAF"), std::string("\xFE\xFF\x00\x41\x04\x2F", 6));           // "AЯ"
  EXPECT_EQ(PDFTextBytes("\xF0\x9F\x98\x80"), std::string("\xFE\xFF\xD8\x3D\xDE\x00", 6));   // surrogate pair
  // Input that is not valid UTF-8, whether a stray byte, a cut sequence or an encoded surrogate,
  // becomes the single code unit FFFD.
  EXPECT_EQ(PDFTextBytes("\xFF"), std::string("\xFE\xFF\xFF\xFD", 4));                       // malformed
  EXPECT_EQ(PDFTextBytes("\xD0"), std::string("\xFE\xFF\xFF\xFD", 4));                       // cut short
  EXPECT_EQ(PDFTextBytes("\xED\xA0\x80"), std::string("\xFE\xFF\xFF\xFD", 4));               // surrogate
  EXPECT_EQ(PDFHexTextString(""), "<FEFF>");
  EXPECT_EQ(PDFHexTextString("A\xD0\xAF"), "<FEFF0041042F>");
  EXPECT_EQ(PDFEscapeLiteral(std::string("a(b)c\\d\re\nf\0g", 13)), std::string("a\\(b\\)c\\\\d\\re\\nf\0g", 18));
}

// A one-page document with a line of text and a document title, protected by
// TfrxPDFSecurity, written the way the export writes it.
std::string protectedPdf(const TfrxPDFSecurity& sec, const std::string& id, const std::string& text,
                         const std::string& title) {
  // Objects are numbered in the order of the object calls: 1 catalog, 2 pages, 3 page, 4 content,
  // 5 font, 6 info. The fixed references such as 2 0 R and 4 0 R depend on that order.
  std::string out = "%PDF-1.5\r\n";
  std::vector<std::size_t> offsets;
  auto object = [&](const std::string& body) {
    offsets.push_back(out.size());
    out += std::to_string(offsets.size()) + " 0 obj\r\n" + body + "\r\nendobj\r\n";
  };
  object("<< /Type /Catalog /Pages 2 0 R >>");
  object("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Resources << /Font << /F0 5 0 R >> >> "
         "/Contents 4 0 R >>");
  const std::string content = "BT /F0 12 Tf 20 100 Td (" + PDFEscapeLiteral(text) + ") Tj ET";
  // The content is encrypted with number 4, its place in the call order, so readers derive the
  // same object key.
  const std::string stream = sec.EncryptData(4, content);
  object("<< /Length " + std::to_string(stream.size()) + " >>\r\nstream\r\n" + stream + "\r\nendstream");
  object("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  // Both info strings use object 6's key, since that is the object that holds them.
  object("<< /Title " + sec.EncryptedTextString(6, title) + " /Producer " +
         sec.EncryptedTextString(6, "Tabulorix") + " >>");
  const std::size_t xref = out.size();
  out += "xref\r\n0 " + std::to_string(offsets.size() + 1) + "\r\n0000000000 65535 f\r\n";
  for (std::size_t off : offsets) {
    std::string n = std::to_string(off);
    out += std::string(10 - n.size(), '0') + n + " 00000 n\r\n";
  }
  // /Info 6 0 R lets pdfinfo find the title. The /ID must be the same id that was given to
  // Prepare.
  out += "trailer\r\n<<\r\n/Size " + std::to_string(offsets.size() + 1) + "\r\n/Root 1 0 R\r\n/Info 6 0 R\r\n/ID [<" +
         id + "><" + id + ">]\r\n" + sec.EncryptionDictionary() + ">>\r\nstartxref\r\n" + std::to_string(xref) +
         "\r\n%%EOF\r\n";
  return out;
}

// The value of one "Name:   value" line of pdfinfo.
std::string infoField(const std::string& output, const std::string& name) {
  // Gives "<missing>" when the field is absent. Otherwise it skips the spaces after the colon and
  // returns the text up to the end of the line.
  auto pos = output.find(name + ":");
  if (pos == std::string::npos) return "<missing>";
  pos = output.find_first_not_of(' ', pos + name.size() + 1);
  return output.substr(pos, output.find('\n', pos) - pos);
}

class ProtectedFile : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::toolAvailable("qpdf") || !testing::toolAvailable("pdftotext") || !testing::toolAvailable("pdfinfo"))
      GTEST_SKIP() << "qpdf or poppler-utils not installed";
  }
  std::string make(const std::string& name, const std::string& user, const std::string& owner,
                   TfrxPDFEncBits flags) {
    // Hashing the file name gives each file its own 32-digit identifier.
    const std::string id = MD5String(name);
    TfrxPDFSecurity sec;
    sec.Prepare(user, owner, flags, id);
    return testing::writeTempFile(name, protectedPdf(sec, id, kText, kTitle)).string();
  }
  static std::string qpdf(const std::string& args, const std::string& file) {
    return "qpdf " + args + " " + testing::shellQuote(file);
  }
  // The parentheses and backslash test escaping before encryption.
  const std::string kText = "Protected (text) \\ here";
  // The title is non-ASCII UTF-8, so it goes through the UTF-16 text-string path before
  // encryption.
  const std::string kTitle = "\xD0\x9E\xD0\xBF\xD1\x80\xD0\xBE\xD1\x81\xD0\xBD\xD1\x8B\xD0\xB9 (\xD0\xBB\xD0\xB8\xD1\x81\xD1\x82)";
};

TEST_F(ProtectedFile, OpensWithEitherPasswordAndRefusesAWrongOne) {
  const std::string file = make("both.pdf", "user pw", "owner pw", AllPDFEncBits);
  for (const char* pw : {"user pw", "owner pw"}) {
    auto check = testing::runTool(qpdf("--password=" + testing::shellQuote(pw) + " --check", file));
    EXPECT_EQ(check.exitCode, 0) << pw << "\n" << check.output;
    EXPECT_EQ(check.output.find("WARNING"), std::string::npos) << check.output;
  }
  auto owner = testing::runTool(qpdf("--password='owner pw' --show-encryption", file));
  // qpdf reports which password matched, which shows that O and U were each built from their own
  // password.
  EXPECT_NE(owner.output.find("Supplied password is owner password"), std::string::npos) << owner.output;
  auto user = testing::runTool(qpdf("--password='user pw' --show-encryption", file));
  EXPECT_NE(user.output.find("Supplied password is user password"), std::string::npos) << user.output;

  auto wrong = testing::runTool(qpdf("--password=nope --check", file));
  EXPECT_NE(wrong.exitCode, 0);
  EXPECT_NE(wrong.output.find("invalid password"), std::string::npos) << wrong.output;
  // A non-empty user password means the file cannot be opened without a password.
  auto none = testing::runTool("pdftotext " + testing::shellQuote(file) + " -");
  EXPECT_NE(none.exitCode, 0) << none.output;

  for (const char* opt : {"-upw 'user pw'", "-opw 'owner pw'"}) {
    auto text = testing::runTool(std::string("pdftotext ") + opt + " " + testing::shellQuote(file) + " -");
    EXPECT_EQ(text.exitCode, 0) << text.output;
    EXPECT_NE(text.output.find(kText), std::string::npos) << opt << "\n" << text.output;
  }
  auto info = testing::runTool("pdfinfo -upw 'user pw' " + testing::shellQuote(file));
  EXPECT_EQ(infoField(info.output, "Title"), kTitle) << info.output;
  EXPECT_EQ(infoField(info.output, "Producer"), "Tabulorix") << info.output;
}

TEST_F(ProtectedFile, ReportsRevisionKeyLengthAndPermissions) {
  const struct {
    TfrxPDFEncBits flags;
    const char* p;
    const char* print;
    const char* modify;
    const char* extract;
    const char* annotate;
  } cases[] = {
      {AllPDFEncBits, "P = -4", "allowed", "allowed", "allowed", "allowed"},
      {0, "P = -64", "not allowed", "not allowed", "not allowed", "not allowed"},
      {ePrint | eAnnot, "P = -28", "allowed", "not allowed", "not allowed", "allowed"},
      {eCopy, "P = -48", "not allowed", "not allowed", "allowed", "not allowed"},
  };
  for (const auto& c : cases) {
    // Each case writes its own file, named after its flags.
    const std::string file = make("flags" + std::to_string(c.flags) + ".pdf", "u", "o", c.flags);
    auto r = testing::runTool(qpdf("--password=o --show-encryption --show-encryption-key", file));
    SCOPED_TRACE(r.output);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.output.find("R = 3\n"), std::string::npos);
    EXPECT_NE(r.output.find(std::string(c.p) + "\n"), std::string::npos);
    auto key = r.output.find("Encryption key = ");
    ASSERT_NE(key, std::string::npos);
    // "Encryption key = " is 17 characters long.
    EXPECT_EQ(r.output.substr(key + 17, 33).size(), 33u);
    // A newline right after 32 hex digits means the key is 16 bytes.
    EXPECT_EQ(r.output[key + 17 + 32], '\n');  // 16 bytes: 128 bits
    EXPECT_NE(r.output.find(std::string("print low resolution: ") + c.print), std::string::npos);
    EXPECT_NE(r.output.find(std::string("modify other: ") + c.modify), std::string::npos);
    EXPECT_NE(r.output.find(std::string("extract for any purpose: ") + c.extract), std::string::npos);
    EXPECT_NE(r.output.find(std::string("modify annotations: ") + c.annotate), std::string::npos);
    auto json = testing::runTool(qpdf("--password=o --json --json-key=encrypt", file));
    // qpdf's JSON must report a 128-bit RC4 key.
    EXPECT_NE(json.output.find("\"bits\": 128"), std::string::npos) << json.output;
    EXPECT_NE(json.output.find("\"method\": \"RC4\""), std::string::npos) << json.output;
  }
}

TEST_F(ProtectedFile, OwnerPasswordOnlyOpensWithoutAPassword) {
  // With an empty user password, the file opens without a password, yet the permissions in P still
  // apply.
  const std::string file = make("owner_only.pdf", "", "boss", ePrint);
  auto check = testing::runTool(qpdf("--check", file));
  EXPECT_EQ(check.exitCode, 0) << check.output;
  EXPECT_NE(check.output.find("P = -60"), std::string::npos) << check.output;
  EXPECT_NE(check.output.find("modify other: not allowed"), std::string::npos) << check.output;
  auto text = testing::runTool("pdftotext " + testing::shellQuote(file) + " -");
  EXPECT_EQ(text.exitCode, 0) << text.output;
  EXPECT_NE(text.output.find(kText), std::string::npos) << text.output;
  auto owner = testing::runTool(qpdf("--password=boss --show-encryption", file));
  EXPECT_NE(owner.output.find("Supplied password is owner password"), std::string::npos) << owner.output;
}

TEST_F(ProtectedFile, UserPasswordOnlyServesAsOwnerPassword) {
  const std::string file = make("user_only.pdf", "\xD0\xBF\xD0\xB0\xD1\x80\xD0\xBE\xD0\xBB\xD1\x8C", "", 0);
  auto none = testing::runTool(qpdf("--check", file));
  // Only the user password is set, so opening without a password must fail.
  EXPECT_NE(none.exitCode, 0) << none.output;
  // --password-mode=bytes passes the UTF-8 bytes to qpdf as they are. The user password is
  // recognised as the owner password, because the empty owner password took the user password.
  auto owner = testing::runTool(qpdf("--password-mode=bytes --password=" + testing::shellQuote("\xD0\xBF\xD0\xB0\xD1\x80\xD0\xBE\xD0\xBB\xD1\x8C") + " --show-encryption", file));
  EXPECT_EQ(owner.exitCode, 0) << owner.output;
  EXPECT_NE(owner.output.find("Supplied password is owner password"), std::string::npos) << owner.output;
}

}  // namespace
}  // namespace fr
