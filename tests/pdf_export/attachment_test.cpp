// Files attached to the PDF, the XMP metadata, and reading an attachment back
// from our files, from files other writers rearranged, and from damaged ones.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "pdf/attachment_reader.h"
#include "pdf/export_pdf.h"
#include "platform/clock.h"
#include "report/page.h"
#include "report/views.h"
#include "tests/pdf/external_tool.h"

namespace fr {
namespace {

using testing::readFile;
using testing::runTool;
using testing::shellQuote;
using testing::toolAvailable;
using testing::writeTempFile;

// The state holds Cyrillic letters, so kState.size() is its UTF-8 byte count. That count is what
// the first test expects in /Size, and every reader must hand back exactly these bytes.
const std::string kState = R"({"series":"ВВН-35","quantity":2})";

// One page with a line of text, the state attached, as the questionnaire saves it.
std::string exportWithState(const std::function<void(TfrxPDFExport&)>& setup = {}) {
  TfrxReportPage page;
  // The memo is heap-allocated and reaches the export only through page.AllObjects() after
  // SetParent; without that call the page would export empty.
  auto* m = new TfrxMemoView();
  m->SetParent(&page);
  m->SetLeft(10);
  m->SetTop(10);
  m->SetWidth(300);
  m->SetHeight(20);
  m->SetText("Опросный лист");
  TfrxPDFExport e;
  // A fixed file ID keeps the trailer's /ID the same on every run.
  e.FixedFileID = "0123456789abcdef0123456789abcdef";
  e.Title = "Опросный лист";
  e.Subject = "Вакуумный выключатель 35 кВ";
  e.Creator = "questionnaire";
  // The fields are the file name, its bytes, the MIME type, a description, the relationship
  // written as /AFRelationship, and a time that the first test finds as the file's /ModDate.
  e.Attach({"anketa.json", kState, "application/json", "Состояние анкеты", "Data", 46368.5});
  // Runs after the defaults and before Start, so a case can switch compression off or add
  // passwords that shape the whole file.
  if (setup) setup(e);
  std::ostringstream out;
  e.Stream = &out;
  // Start needs the stream set just above. The calls then go page start, each object, page end and
  // Finish, and only after Finish does out hold a complete file.
  EXPECT_TRUE(e.Start());
  e.StartPage(page, 0);
  for (TfrxComponent* c : page.AllObjects()) e.ExportObject(*c);
  e.FinishPage(page, 0);
  e.Finish();
  return out.str();
}

TEST(PDFAttachments, WrittenAsEmbeddedAndAssociatedFiles) {
  // Uncompressed, so the dictionary keys and the attached JSON can be found as plain text.
  const std::string pdf = exportWithState([](TfrxPDFExport& e) { e.Compressed = false; });
  // Only the opening of /CheckSum is matched, not its value. The '/' of the MIME type appears as
  // #2F because it sits inside a PDF name.
  EXPECT_NE(pdf.find(" /Type /EmbeddedFile /Subtype /application#2Fjson /Params << /Size " +
                     std::to_string(kState.size()) + " /ModDate (D:20261212120000) /CheckSum ("),
            std::string::npos);
  EXPECT_NE(pdf.find("/AFRelationship /Data\r\n"), std::string::npos);
  // The file is listed in the catalogue's name tree of embedded files and, below, in an /AF array
  // that starts its own line.
  EXPECT_NE(pdf.find("/Names << /EmbeddedFiles << /Names [("), std::string::npos);
  EXPECT_NE(pdf.find("\r\n/AF ["), std::string::npos);
  EXPECT_NE(pdf.find(kState), std::string::npos) << "uncompressed, the file stands as it is";
}

TEST(PDFAttachments, ReadersFindTheFileAndTheMetadata) {
  if (!toolAvailable("qpdf") || !toolAvailable("pdfdetach") || !toolAvailable("pdfinfo"))
    GTEST_SKIP() << "poppler or qpdf missing";
  const struct {
    const char* name;
    std::function<void(TfrxPDFExport&)> setup;
    std::string password;  // for the readers
  } cases[] = {
      {"plain", {}, ""},
      {"protected", [](TfrxPDFExport& e) { e.UserPassword = "user", e.OwnerPassword = "owner"; }, "user"},
  };
  for (const auto& c : cases) {
    const auto file = writeTempFile(std::string(c.name) + ".pdf", exportWithState(c.setup));
    const std::string f = shellQuote(file.string());
    // qpdf and the poppler tools take the password through different flags, hence pw here and upw
    // below.
    const std::string pw = c.password.empty() ? "" : " --password=" + c.password;
    const auto check = runTool("qpdf" + pw + " --check " + f);
    EXPECT_EQ(check.exitCode, 0) << c.name << "\n" << check.output;
    // Exit code 0 is not enough: qpdf can still print warnings, and any warning fails this check.
    EXPECT_EQ(check.output.find("WARNING"), std::string::npos) << c.name << "\n" << check.output;

    const std::string upw = c.password.empty() ? "" : " -upw " + c.password;
    const auto list = runTool("pdfdetach" + upw + " -list " + f);
    EXPECT_NE(list.output.find("1 embedded files"), std::string::npos) << c.name << "\n" << list.output;
    EXPECT_NE(list.output.find("anketa.json"), std::string::npos) << c.name << "\n" << list.output;
    const auto saved = file.parent_path() / (std::string(c.name) + ".json");
    const auto save = runTool("pdfdetach" + upw + " -save 1 -o " + shellQuote(saved.string()) + " " + f);
    EXPECT_EQ(save.exitCode, 0) << c.name << "\n" << save.output;
    // Byte-for-byte equality shows that, in the protected case, the embedded stream decrypts back
    // to the original.
    EXPECT_EQ(readFile(saved), kState) << c.name;

    const auto meta = runTool("pdfinfo" + upw + " -meta " + f);
    EXPECT_NE(meta.output.find("<rdf:li xml:lang=\"x-default\">Опросный лист</rdf:li>"), std::string::npos)
        << c.name << "\n" << meta.output;
    EXPECT_NE(meta.output.find("<xmp:CreatorTool>questionnaire</xmp:CreatorTool>"), std::string::npos)
        << c.name << "\n" << meta.output;
    const auto info = runTool("pdfinfo" + upw + " " + f);
    // The XMP packet is written beside the information dictionary, not in place of it.
    EXPECT_NE(info.output.find("Опросный лист"), std::string::npos) << "the information dictionary stays";
  }
}

TEST(PDFAttachments, OurReaderFindsTheFile) {
  const struct {
    const char* name;
    std::function<void(TfrxPDFExport&)> setup;
    std::string key, password;
    std::string error;  // empty: found
  } cases[] = {
      {"by name", {}, "anketa.json", "", ""},
      {"by type", {}, "application/json", "", ""},
      {"uncompressed", [](TfrxPDFExport& e) { e.Compressed = false; }, "anketa.json", "", ""},
      {"no such file", {}, "other.json", "", "no attached file named or typed \"other.json\""},
      {"user password given",
       [](TfrxPDFExport& e) { e.UserPassword = "user", e.OwnerPassword = "owner"; }, "anketa.json", "user", ""},
      {"owner password given",
       [](TfrxPDFExport& e) { e.UserPassword = "user", e.OwnerPassword = "owner"; }, "anketa.json", "owner", ""},
      {"only an owner password: opens without one",
       [](TfrxPDFExport& e) { e.OwnerPassword = "owner"; }, "anketa.json", "", ""},
      {"password missing",
       [](TfrxPDFExport& e) { e.UserPassword = "user"; }, "anketa.json", "", "protected by a password"},
      {"wrong password",
       [](TfrxPDFExport& e) { e.UserPassword = "user"; }, "anketa.json", "guess", "password does not open"},
  };
  for (const auto& c : cases) {
    // Each case exports a fresh document, so settings from one case never carry into the next.
    const TfrxPDFAttachmentResult r = ReadPDFAttachment(exportWithState(c.setup), c.key, c.password);
    if (c.error.empty()) {
      EXPECT_TRUE(r.Ok) << c.name << ": " << r.Error;
      EXPECT_EQ(r.Data, kState) << c.name;
      EXPECT_EQ(r.Name, "anketa.json") << c.name;
      EXPECT_EQ(r.MimeType, "application/json") << c.name;
    } else {
      EXPECT_FALSE(r.Ok) << c.name;
      // Errors are matched by substring, so a message may carry more text around the phrase.
      EXPECT_NE(r.Error.find(c.error), std::string::npos) << c.name << ": " << r.Error;
    }
  }
}

// Other writers keep objects in compressed object streams with a
// cross-reference stream; qpdf rewrites our file that way.
TEST(PDFAttachments, OurReaderReadsFilesOthersRearranged) {
  if (!toolAvailable("qpdf")) GTEST_SKIP() << "qpdf missing";
  // An owner password alone encrypts the file, yet it still opens with an empty user password.
  // qpdf can therefore read it given only --password=o.
  const auto ours = writeTempFile("ours.pdf", exportWithState([](TfrxPDFExport& e) { e.OwnerPassword = "o"; }));
  const struct {
    const char* name;
    const char* options;
    const char* password;
  } cases[] = {
      {"object streams, our encryption kept", "--object-streams=generate", ""},
      {"object streams, 40-bit encryption",
       "--allow-weak-crypto --object-streams=generate --encrypt u owner 40 --", "u"},
      {"decrypted, uncompressed", "--decrypt --stream-data=uncompress", ""},
  };
  for (const auto& c : cases) {
    const auto out = ours.parent_path() / "rearranged.pdf";
    const auto run = runTool(std::string("qpdf --password=o ") + c.options + " " + shellQuote(ours.string()) + " " +
                             shellQuote(out.string()));
    ASSERT_TRUE(run.exitCode == 0 || run.exitCode == 3) << c.name << "\n" << run.output;  // 3: warnings only
    // The file is looked up by MIME type rather than by name. The password is the one the
    // rewritten file now needs, which is empty except in the re-encrypted case.
    const TfrxPDFAttachmentResult r = ReadPDFAttachment(readFile(out), "application/json", c.password);
    EXPECT_TRUE(r.Ok) << c.name << ": " << r.Error;
    EXPECT_EQ(r.Data, kState) << c.name;
  }
}

TEST(PDFAttachments, DamagedFilesGiveAnErrorNotACrash) {
  const std::string pdf = exportWithState();
  // Each in-use xref entry ends in " 00000 n", and the character before it is the last digit of
  // the 10-digit offset. That digit becomes '9', or '0' if it was '9'. For example, offset
  // 0000000015 becomes 0000000019, four bytes into its object, so no entry points at a header.
  // Object 0's free entry ends in "65535 f" and is untouched.
  std::string badXref = pdf;
  // Offsets that point nowhere: the objects are found by scanning.
  for (std::size_t at = badXref.find(" 00000 n"); at != std::string::npos; at = badXref.find(" 00000 n", at + 1))
    badXref[at - 1] = badXref[at - 1] == '9' ? '0' : '9';
  // rfind("xref") hits the last occurrence, inside the closing startxref keyword. This cut keeps
  // the table and the trailer but drops the startxref offset and %%EOF.
  for (const std::string& recoverable : {badXref, pdf.substr(0, pdf.rfind("xref"))}) {
    const TfrxPDFAttachmentResult rebuilt = ReadPDFAttachment(recoverable, "anketa.json");
    EXPECT_TRUE(rebuilt.Ok) << rebuilt.Error;
    EXPECT_EQ(rebuilt.Data, kState);
  }

  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"not a PDF", "GIF89a"},
      {"header only", "%PDF-1.5\r\n"},
      {"cut in half", pdf.substr(0, pdf.size() / 2)},
      {"nesting without end", "%PDF-1.5\n1 0 obj\n" + std::string(100000, '[') + "\nendobj\ntrailer\n<< /Root 1 0 R >>"},
      {"references in a loop", "%PDF-1.5\n1 0 obj\n2 0 R\nendobj\n2 0 obj\n1 0 R\nendobj\ntrailer\n<< /Root 1 0 R >>"},
  };
  // A hundred thousand unclosed brackets must end in an error rather than exhausting the stack.
  // The two objects that refer to each other would send an unbounded chase of references round
  // forever.
  for (const auto& c : cases) {
    const TfrxPDFAttachmentResult r = ReadPDFAttachment(c.bytes, "anketa.json");
    EXPECT_FALSE(r.Ok) << c.name;
    // Every failing case here must also explain itself, including empty input.
    EXPECT_FALSE(r.Error.empty()) << c.name;
  }
}

}  // namespace
}  // namespace fr
