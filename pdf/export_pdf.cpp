/*
 * Writes report pages into a PDF document. Start opens either a temporary file beside the target
 * or the caller's stream, prepares encryption when a password is set, creates TfrxPDFOutput,
 * writes the header and reserves object 1 for the page tree. For each page, StartPage creates a
 * TfrxPDFPageContent and draws the background, ExportObject draws each view and records its link,
 * and FinishPage writes the content stream, reserves numbers for new fonts and writes the page
 * object. Finish writes fonts, the page tree, info, outline, annotations, attachments, XMP
 * metadata, catalogue, cross-reference table and trailer, then renames the temporary file.
 * Failures inside Guarded abort the export, which removes the temporary file, and are rethrown as
 * EExportError.
 */
#include "pdf/export_pdf.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <ostream>

#include "engine/memo_layout.h"
#include "report/page_numbers.h"
#include "pages/preview_pages.h"
#include "base/xml_document.h"
#include "pdf/text_string.h"
#include "platform/clock.h"
#include "platform/guid.h"
#include "platform/temp_file.h"
#include "report/page.h"
#include "report/report.h"
#include "report/views.h"
#include "base/datetime.h"

namespace fr {
namespace {

// 72 / 25.4, the number of points in a millimetre, used for the page margins in
// WritePageBackground.
constexpr double kMMToPoints = 2.8346456692913384;

std::string ref(int object) { return PDFRef(object); }

// Pads 0–9 with a leading zero, for example 7 gives "07"; larger values are written unchanged.
std::string twoDigits(int v) { return (v < 10 ? "0" : "") + std::to_string(v); }

// "D:" and the local date and time, to the second.
std::string pdfDate(double dt) {
  // Unlike xmpDate, no offset from UTC is appended.
  const DateParts d = DecodeDate(dt);
  const TimeParts t = DecodeTime(dt);
  return "D:" + std::to_string(d.year) + twoDigits(d.month) + twoDigits(d.day) + twoDigits(t.hour) +
         twoDigits(t.minute) + twoDigits(t.second);
}

// The XMP form: "2026-12-12T12:00:00+03:00".
std::string xmpDate(double dt, int utcOffset) {
  const DateParts d = DecodeDate(dt);
  const TimeParts t = DecodeTime(dt);
  // The offset is split into hours and minutes of its absolute value, for example -90 gives
  // "-01:30".
  const int off = utcOffset < 0 ? -utcOffset : utcOffset;
  return std::to_string(d.year) + "-" + twoDigits(d.month) + "-" + twoDigits(d.day) + "T" + twoDigits(t.hour) + ":" +
         twoDigits(t.minute) + ":" + twoDigits(t.second) + (utcOffset < 0 ? "-" : "+") + twoDigits(off / 60) + ":" +
         twoDigits(off % 60);
}

// Only these four characters are replaced, which is enough for the element text the packet puts
// them in.
std::string xmlEscaped(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// The document information once more, as XMP for readers that look there.
std::string xmpPacket(const TfrxPDFExport& e, double now, int utcOffset) {
  // Builds a language alternative with a single x-default entry, used for the title and the
  // description.
  auto alt = [](const char* tag, const std::string& v) {
    return std::string("<") + tag + "><rdf:Alt><rdf:li xml:lang=\"x-default\">" + xmlEscaped(v) +
           "</rdf:li></rdf:Alt></" + tag + ">\n";
  };
  const std::string date = xmpDate(now, utcOffset);
  std::string x = "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
                  "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
                  "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
                  "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
                  "xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\">\n"
                  "<dc:format>application/pdf</dc:format>\n";
  // Empty fields are left out of the packet, while WriteInfo writes all six entries regardless.
  if (!e.Title.empty()) x += alt("dc:title", e.Title);
  if (!e.Subject.empty()) x += alt("dc:description", e.Subject);
  if (!e.Author.empty()) x += "<dc:creator><rdf:Seq><rdf:li>" + xmlEscaped(e.Author) + "</rdf:li></rdf:Seq></dc:creator>\n";
  if (!e.Keywords.empty()) x += "<pdf:Keywords>" + xmlEscaped(e.Keywords) + "</pdf:Keywords>\n";
  if (!e.Producer.empty()) x += "<pdf:Producer>" + xmlEscaped(e.Producer) + "</pdf:Producer>\n";
  if (!e.Creator.empty()) x += "<xmp:CreatorTool>" + xmlEscaped(e.Creator) + "</xmp:CreatorTool>\n";
  x += "<xmp:CreateDate>" + date + "</xmp:CreateDate>\n<xmp:ModifyDate>" + date + "</xmp:ModifyDate>\n";
  x += "</rdf:Description>\n</rdf:RDF>\n</x:xmpmeta>\n<?xpacket end=\"w\"?>";
  return x;
}

// Converts the outline's XML items recursively; page and top are read as integers, and the
// children come from each item's own children.
std::vector<TfrxPDFOutlineItem> outlineOf(const TfrxXMLItem& parent) {
  std::vector<TfrxPDFOutlineItem> items;
  items.reserve(static_cast<std::size_t>(parent.Count()));
  for (int i = 0; i < parent.Count(); ++i) {
    const TfrxXMLItem& x = parent.Items(i);
    items.push_back({x.Prop("text"), AttrToInt(x.Prop("page")), static_cast<double>(AttrToInt(x.Prop("top"))),
                     outlineOf(x)});
  }
  return items;
}

}  // namespace

class TfrxPDFExport::Sink : public TfrxPDFObjectSink {
 public:
  // Adapts the export for the object writer: numbering, offsets and bytes go to the export, and
  // Security() gives the security handler only when the document is protected.
  explicit Sink(TfrxPDFExport& e) : E(e) {}
  int NewObject() override { return E.NewObject(); }
  void SetObjectOffset(int object) override { E.SetObjectOffset(object); }
  void Write(std::string_view bytes) override { E.Write(bytes); }
  bool Compressed() const override { return E.Compressed; }
  const TfrxPDFSecurity* Security() const override { return E.FProtected ? &E.FSecurity : nullptr; }
  void WriteStream(int object, std::string data, std::string_view extraEntries) override {
    // The stream goes straight to FOutput with the export's Compressed flag and the same security
    // as every other object.
    E.FOutput->Stream(object, std::move(data), E.Compressed, Security(), std::string(extraEntries));
  }

 private:
  TfrxPDFExport& E;
};

class TfrxPDFExport::Host : public TfrxPDFPageHost {
 public:
  explicit Host(TfrxPDFExport& e) : E(e) {}
  TfrxPDFFont& DocumentFont(const TFont& font) override {
    // FindFont gives an index into FFonts. The warning hook is attached only the first time a font
    // is asked for, so later calls reuse it.
    TfrxPDFFont& f = E.FFonts[static_cast<std::size_t>(E.FFonts.FindFont(font))];
    if (!f.OnFontWarning)
      f.OnFontWarning = [this](const std::string& caption, const std::string& text) {
        // The caption is joined to the text with ": " when there is one; otherwise the text alone
        // is reported.
        if (E.OnWarning) E.OnWarning(caption.empty() ? text : caption + ": " + text);
      };
    return f;
  }
  int DocumentImage(const TfrxPDFImage& image) override { return E.AddImage(image); }
  void Warning(const std::string& text) override {
    if (E.OnWarning) E.OnWarning(text);
  }

 private:
  TfrxPDFExport& E;
};

TfrxPDFExport::TfrxPDFExport()
    : FSink(std::make_unique<Sink>(*this)),
      FHost(std::make_unique<Host>(*this)),
      FObj(std::make_unique<TfrxPDFObjectWriter>(*FSink)) {
  Creator = program_invocation_short_name;
  ShowDialog = true;
  ShowProgress = true;
  UseFileCache = true;
}

// Closing with keep false removes a temporary file that an unfinished export left behind.
TfrxPDFExport::~TfrxPDFExport() { CloseOutput(false); }

// Drops the output, the temporary file and any page in progress; a later ExportObject or
// FinishPage then throws.
void TfrxPDFExport::Abort() {
  CloseOutput(false);
  FStarted = false;
  FContent.reset();
}

void TfrxPDFExport::CloseOutput(bool keep) {
  // The output object is released before the file it writes into is closed.
  FOutput.reset();
  if (FFile) {
    if (FFile->is_open()) FFile->close();
    FFile.reset();
  }
  FOut = nullptr;
  // Only the temporary file is removed. The target and a caller's Stream are never deleted here.
  if (!keep && !FTempName.empty()) std::remove(FTempName.c_str());
  FTempName.clear();
}

void TfrxPDFExport::WriteFailed(const std::string& reason) {
  // With a caller's Stream there is no target, so the message names "the output stream".
  const std::string name = FTarget.empty() ? std::string("the output stream") : "\"" + FTarget + "\"";
  Abort();
  throw EExportError("Cannot write " + name + ": " + reason);
}

void TfrxPDFExport::Write(std::string_view bytes) {
  if (!FOutput) throw EExportError("The PDF export has not been started");
  FOutput->Write(bytes);
}

// A failure on the writing thread shows at the next check.
void TfrxPDFExport::CheckOutput() {
  if (!FOutput) throw EExportError("The PDF export has not been started");
  // An error recorded by the writing thread is read here; a non-empty one aborts the export and
  // throws.
  const std::string error = FOutput->Error();
  if (!error.empty()) WriteFailed(error);
}

int TfrxPDFExport::NewObject() {
  if (!FOutput) throw EExportError("The PDF export has not been started");
  // Numbers are handed out one after another from 1. The cross-reference table later takes offset
  // n-1 from FOutput->Offsets() for number n.
  FOutput->Mark(++FObjectCount);
  return FObjectCount;
}

void TfrxPDFExport::SetObjectOffset(int object) {
  // Numbers outside 1..FObjectCount, or a call made before Start, are ignored.
  if (object < 1 || object > FObjectCount || !FOutput) return;
  FOutput->Mark(object);
}

std::string TfrxPDFExport::TextString(int object, const std::string& utf8) const {
  // Under protection the text is encrypted with the object's number; otherwise it becomes a hex
  // text string.
  return FProtected ? FSecurity.EncryptedTextString(object, utf8) : PDFHexTextString(utf8);
}

std::string TfrxPDFExport::DateString(int object) const { return ByteString(object, pdfDate(FExportTime)); }

std::string TfrxPDFExport::ByteString(int object, std::string_view bytes) const {
  return FProtected ? FSecurity.EncryptedLiteral(object, bytes) : "(" + PDFEscapeLiteral(bytes) + ")";
}

bool TfrxPDFExport::Start() {
  // Starting again while an export is open abandons the earlier one first, together with its
  // temporary file.
  if (FStarted) Abort();
  // With neither a file name nor a stream, false is returned and no state is changed.
  if (FileName.empty() && !Stream) return false;

  // Either password turns protection on. Font embedding then follows EmbedFontsIfProtected instead
  // of EmbeddedFonts.
  FProtected = !UserPassword.empty() || !OwnerPassword.empty();
  FEmbedded = FProtected ? EmbedFontsIfProtected : EmbeddedFonts;
  // The ID is used both by FSecurity.Prepare and in the trailer's /ID pair, so both must be the
  // same value.
  FFileID = FixedFileID.empty() ? MD5String(NewGUIDString()) : FixedFileID;
  if (FProtected) {
    try {
      FSecurity.Prepare(UserPassword, OwnerPassword, ProtectionFlags, FFileID);
    } catch (const EPDFSecurityError& e) {
      throw EExportError(std::string("Cannot protect the document: ") + e.what());
    }
  }

  FTarget.clear();
  if (Stream) {
    FOut = Stream;
  } else {
    FTarget = FileName;
    // A bare file name goes under DefaultPath, with a '/' added only when it is missing: "a.pdf"
    // with "/tmp" gives "/tmp/a.pdf".
    if (FTarget.find('/') == std::string::npos && !DefaultPath.empty())
      FTarget = DefaultPath + (DefaultPath.back() == '/' ? "" : "/") + FTarget;
    // Written beside the target and renamed at the end, so the target is
    // either the old file or the complete new one.
    std::string tmpl;
    // OpenFileBeside creates the file and fills tmpl with its name. The descriptor is closed, and
    // the file is reopened below as an ofstream.
    const int fd = OpenFileBeside(FTarget, tmpl);
    if (fd < 0) {
      const std::string reason = std::strerror(errno);
      throw EExportError("Cannot create file \"" + FTarget + "\": " + reason);
    }
    ::close(fd);
    FTempName = tmpl;
    FFile = std::make_unique<std::ofstream>(FTempName, std::ios::binary | std::ios::trunc);
    if (!*FFile) {
      const std::string reason = std::strerror(errno);
      // The temporary file just created is removed before the error is thrown.
      CloseOutput(false);
      throw EExportError("Cannot create file \"" + FTarget + "\": " + reason);
    }
    FOut = FFile.get();
  }

  // A writing thread is used only when Threaded is set and the machine reports more than one
  // hardware thread.
  FOutput = std::make_unique<TfrxPDFOutput>(*FOut, Threaded && std::thread::hardware_concurrency() > 1);
  const TClockReading now = Now();
  FExportTime = now.DateTime;
  FUtcOffset = now.UtcOffsetMinutes;
  FObjectCount = 0;
  FPageObjects.clear();
  FPageIndices.clear();
  FPageHeights.clear();
  FPageTops.clear();
  FFonts.clear();
  FImages.clear();
  FPageImages.clear();
  FAnnots.clear();
  FPageAnnots.clear();
  FStore = Store();
  // Outline items set by the caller win. The store's outline is read only when Outline is on and
  // no items were given.
  FOutline = OutlineItems;
  if (Outline && FOutline.empty() && FStore) {
    const TfrxXMLItem* root = FStore->Outline().Root();
    if (root) FOutline = outlineOf(*root);
  }
  FStarted = true;

  WriteLine("%PDF-1.5");
  // Pages refer to "/Parent 1 0 R" before the tree is known, so number 1 is taken first and filled
  // by WritePageTree.
  NewObject();  // 1: the page tree, written last
  return true;
}

template <class F>
void TfrxPDFExport::Guarded(F&& step) {
  try {
    step();
  } catch (const EExportError&) {
    Abort();
    throw;
  } catch (const std::exception& e) {
    const std::string name = FTarget.empty() ? std::string("the PDF document") : "\"" + FTarget + "\"";
    Abort();
    throw EExportError("Cannot export " + name + ": " + e.what());
  }
}

void TfrxPDFExport::StartPage(TfrxReportPage& page, int index) {
  Guarded([&] { DoStartPage(page, index); });
}

void TfrxPDFExport::ExportObject(TfrxComponent& object) {
  Guarded([&] { DoExportObject(object); });
}

void TfrxPDFExport::FinishPage(TfrxReportPage& page, int index) {
  Guarded([&] { DoFinishPage(page, index); });
}

void TfrxPDFExport::DoStartPage(TfrxReportPage& page, int index) {
  if (!FStarted) throw EExportError("The PDF export has not been started");
  // The same 0.75 factor scales the page size here and the frame width in WritePageFrame. FWidth
  // and FHeight become the MediaBox and the drawing height.
  FWidth = page.Width() * 0.75;
  FHeight = page.Height() * 0.75;
  FPageIndices.push_back(index);
  FPageHeights.push_back(FHeight);
  FX0 = page.LeftMargin * 0.05;
  FY0 = page.TopMargin * 0.05;
  // Tops in the outline and anchors count from the top margin; the objects
  // of the page are drawn from there, shifted by Y0.
  FPageTops.push_back(FY0 + page.TopMargin * fr01cm * 0.75);
  // FTop for each exported page is kept in FPageTops, in the same order as FPageIndices and
  // FPageHeights, for DestinationY.
  TfrxPDFDrawSettings settings;
  settings.HTMLTags = HTMLTags;
  settings.PrintOptimized = PrintOptimized;
  settings.Quality = Quality;
  // A non-null FContent marks a page as open. ExportObject and FinishPage require it, and Finish
  // refuses to run while it is set.
  FContent = std::make_unique<TfrxPDFPageContent>(*FHost, settings, FHeight, FX0, FY0);
  FPageImages.clear();
  FPageAnnots.clear();

  WritePageBackground(page);
}

void TfrxPDFExport::WritePageBackground(const TfrxReportPage& page) {
  // A page colour of clNone draws no background at all.
  if (page.Color() == clNone) return;
  // The rectangle lies inside the margins, converted from millimetres to points. Top is FHeight
  // minus the top margin because PDF y grows upward.
  const double l = page.LeftMargin * kMMToPoints, r = FWidth - page.RightMargin * kMMToPoints;
  const double t = FHeight - page.TopMargin * kMMToPoints, b = page.BottomMargin * kMMToPoints;
  const std::string c = PDFPageColorText(page.Color());
  TfrxPDFContentWriter& out = FContent->Out();
  out.w(0);
  out.RG(c);
  out.rg(c);
  out.m(l, t);
  out.l(r, t);
  out.l(r, b);
  out.l(l, b);
  // B fills and strokes; with width 0 the stroke is the thinnest line the device can draw.
  out.B();
}

void TfrxPDFExport::DoExportObject(TfrxComponent& object) {
  if (!FContent) throw EExportError("The PDF export has no page started");
  auto* view = dynamic_cast<TfrxView*>(&object);
  // Components that are not views are skipped, and so are unprintable views unless
  // ExportNotPrintable is set.
  if (!view || (!view->Printable() && !ExportNotPrintable)) return;
  if (view->Name() == "_pagebackground") {
    // Its colour and frame are the page's own, drawn by StartPage and FinishPage.
    auto* back = dynamic_cast<TfrxPictureView*>(view);
    if (!Background || !back || back->Picture.empty()) return;
    const int frameTyp = back->Frame.Typ;
    // The frame type is zeroed while the picture is drawn so that only the picture appears, then
    // put back.
    back->Frame.Typ = 0;
    FContent->DrawView(*back);
    back->Frame.Typ = frameTyp;
    return;
  }
  auto* memo = dynamic_cast<TfrxCustomMemoView*>(view);
  if (memo && memo->AutoWidth) {
    // The width follows the text, as on screen; the page keeps the design values.
    const double left = memo->Left(), width = memo->Width();
    ApplyMemoAutoWidth(*memo);
    FContent->DrawView(*view);
    AddLink(*view);
    // The design values are restored only after AddLink, so the link rectangle covers the adjusted
    // width.
    memo->SetLeft(left);
    memo->SetWidth(width);
    return;
  }
  FContent->DrawView(*view);
  AddLink(*view);
}

void TfrxPDFExport::AddLink(TfrxView& view) {
  Annot a;
  std::string value = view.Hyperlink.Value;
  int kind = view.Hyperlink.Kind;
  if (value.empty()) {
    const std::string url = view.URL();
    if (url.empty()) return;
    // "#name" is an anchor and "@3" a page number; anything else is a URL kept whole. For example,
    // "@3" gives value "3", which AddLink turns into page index 2.
    kind = url[0] == '#' ? hkAnchor : url[0] == '@' ? hkPageNumber : hkURL;
    value = kind == hkURL ? url : url.substr(1);
    if (value.empty()) return;
  }
  if (kind == hkURL) {
    a.URI = value;
  } else if (kind == hkAnchor) {
    // A caller's OnFindAnchor takes precedence over the store's anchors; a name found by neither
    // adds no link.
    const bool found = OnFindAnchor ? OnFindAnchor(value, a.Page, a.Top) : FindStoreAnchor(value, a.Page, a.Top);
    if (!found) return;
  } else if (kind == hkPageNumber) {
    char* end = nullptr;
    const long n = std::strtol(value.c_str(), &end, 10);
    // Input that does not start with digits, or a number below 1 or above 1e9, gives no link.
    // "12abc" still gives page 12.
    if (end == value.c_str() || n < 1 || n > 1000000000) return;
    a.Page = static_cast<int>(n - 1);
  } else {
    return;
  }
  const double l = view.AbsLeft(), t = view.AbsTop();
  // The rectangle goes from lower-left to upper-right, so the view's bottom edge, t + height, is
  // the first y value.
  a.Rect = PDFNum(FContent->X(l)) + " " + PDFNum(FContent->Y(t + view.Height())) + " " +
           PDFNum(FContent->X(l + view.Width())) + " " + PDFNum(FContent->Y(t));
  // Only the number is reserved here. The dictionary is written in WriteAnnots during Finish, when
  // every destination page object is known.
  a.Object = NewObject();
  FPageAnnots.push_back(a.Object);
  FAnnots.push_back(std::move(a));
}

int TfrxPDFExport::AddImage(const TfrxPDFImage& image) {
  // An image is identified by the MD5 of its JPEG and mask bytes, so an identical image used on
  // several pages is written only once.
  TfrxMD5 md5;
  md5.Update(image.JPEG);
  md5.Update(image.Mask);
  const TfrxMD5Digest digest = md5.Finalize();
  int index = -1;
  for (std::size_t i = 0; i < FImages.size(); ++i)
    if (FImages[i].Digest == digest) index = static_cast<int>(i);
  if (index < 0) {
    int object = 0;
    WriteImageObjects(image, object);
    FImages.push_back({object, digest});
    index = static_cast<int>(FImages.size() - 1);
  }
  bool listed = false;
  // Each image is listed once per page, for that page's /XObject resources.
  for (int i : FPageImages) listed |= i == index;
  if (!listed) FPageImages.push_back(index);
  return index;
}

void TfrxPDFExport::WriteImageObjects(const TfrxPDFImage& image, int& object) {
  const TfrxPDFSecurity* sec = FSink->Security();
  TfrxPDFObjectWriter& o = *FObj;
  int mask = 0;
  // The soft mask is written first, so its number is known for the colour image's /SMask entry.
  if (!image.Mask.empty()) {
    mask = o.Begin();
    o.Line("<< /Type /XObject");
    o.Line("/Subtype /Image");
    o.Line("/Width " + std::to_string(image.Width));
    o.Line("/Height " + std::to_string(image.Height));
    o.Line("/ColorSpace /DeviceGray/Matte[ 0 0 0] ");
    o.Line("/BitsPerComponent 8");
    o.Line("/Interpolate false");
    // Each stream is encrypted with its own object number, as the standard security handler
    // derives a key per object.
    const std::string bytes = sec ? sec->EncryptData(mask, image.Mask) : image.Mask;
    o.Line(" /Length " + std::to_string(bytes.size()) + " >>");
    o.StreamData(bytes);
    o.End();
  }
  object = o.Begin();
  const std::string bytes = sec ? sec->EncryptData(object, image.JPEG) : image.JPEG;
  o.Line("<<");
  o.Line("/Type /XObject");
  o.Line("/Subtype /Image");
  o.Line("/ColorSpace /DeviceRGB");
  o.Line("/BitsPerComponent 8");
  o.Line("/Filter /DCTDecode");
  o.Line("/Width " + std::to_string(image.Width));
  o.Line("/Height " + std::to_string(image.Height));
  if (mask) o.Line("/SMask " + ref(mask));
  // /Length is the size after encryption, which is the size of the bytes actually written.
  o.Line("/Length " + std::to_string(bytes.size()));
  o.Line(">>");
  o.StreamData(bytes);
  o.End();
}

void TfrxPDFExport::DoFinishPage(TfrxReportPage& page, int /*index*/) {
  if (!FContent) throw EExportError("The PDF export has no page started");
  // The frame is the last drawing on the page. TakeData then empties the writer into the content
  // stream object.
  WritePageFrame(page);
  const int content = FObj->Begin();
  FObj->Stream(content, FContent->Out().TakeData());
  FObj->End();
  FContent.reset();
  // Fonts first seen on this page get numbers now, so the page's /Font resources can refer to
  // them. Their objects are written in Finish.
  for (std::size_t i = 0; i < FFonts.size(); ++i)
    if (!FFonts[i].Reserved) {
      FFonts[i].ObjectNumber = NewObject();
      FFonts[i].Reserved = true;
    }
  WritePageObject(content);
  FPageImages.clear();
  FPageAnnots.clear();
  // Checking after each page brings write errors from the writing thread to the surface page by
  // page.
  CheckOutput();
}

void TfrxPDFExport::WritePageFrame(TfrxReportPage& page) {
  const TfrxFrame& frame = page.Frame();
  if (!frame.Typ || frame.Color() == clNone) return;
  // Around the printable area, where the page's objects are drawn: stroked
  // over them, never filled (the page colour is under everything already).
  TfrxPDFContentWriter& out = FContent->Out();
  // The setters skip values already in force, so a frame in the colour and width last used writes
  // only re and S.
  out.d(PDFDashPattern(frame.Style(), frame.Width()));
  out.RG(FContent->Color(frame.Color()));
  out.w(frame.Width() * 0.75);
  const double left = FContent->X(page.LeftMargin * fr01cm), right = FContent->X(page.Width() - page.RightMargin * fr01cm);
  const double top = FContent->Y(page.TopMargin * fr01cm), bottom = FContent->Y(page.Height() - page.BottomMargin * fr01cm);
  // Y flips the page downward, so bottom is the smaller value: re takes the lower-left corner and
  // the height top - bottom.
  out.re(left, bottom, right - left, top - bottom);
  out.S();
}

void TfrxPDFExport::WritePageObject(int content) {
  TfrxPDFObjectWriter& o = *FObj;
  const int pageObject = o.Begin();
  FPageObjects.push_back(pageObject);
  o.Line("<<");
  o.Line("/Type /Page");
  o.Line("/Parent 1 0 R");
  o.Line("/MediaBox [0 0 " + PDFNum(FWidth) + " " + PDFNum(FHeight) + " ]");
  if (!FPageAnnots.empty()) {
    std::string a = "/Annots [";
    for (int n : FPageAnnots) a += ref(n) + " ";
    o.Line(a + "]");
  }
  o.Line("/Resources <<");
  std::string fonts = "/Font << ";
  // Every font known so far is listed on each page, not only the fonts this page uses.
  for (std::size_t i = 0; i < FFonts.size(); ++i) fonts += FFonts[i].Name() + " " + ref(FFonts[i].ObjectNumber) + " ";
  o.Line(fonts + ">>");
  if (!FPageImages.empty()) {
    std::string x = "/XObject << ";
    // Images are named /Im followed by their index in FImages, with the number of the object
    // written for them.
    for (int i : FPageImages) x += "/Im" + std::to_string(i) + " " + ref(FImages[static_cast<std::size_t>(i)].Object) + " ";
    o.Line(x + ">>");
  }
  o.Line("/ProcSet [/PDF /Text /ImageC ]");
  o.Line(">>");
  o.Line("/Contents " + ref(content));
  o.Line(">>");
  o.End();
}

int TfrxPDFExport::PageObjectOf(int pageIndex) const {
  // This is a linear search. It returns 0 for a page index that was not exported, which callers
  // take as "no destination".
  for (std::size_t i = 0; i < FPageIndices.size(); ++i)
    if (FPageIndices[i] == pageIndex) return FPageObjects[i];
  return 0;
}

double TfrxPDFExport::DestinationY(int pageIndex, double top) const {
  for (std::size_t i = 0; i < FPageIndices.size(); ++i)
    if (FPageIndices[i] == pageIndex) return std::nearbyint(FPageHeights[i] - FPageTops[i] - top * 0.75);
  return 0;
}

TfrxPreviewPages* TfrxPDFExport::Store() const {
  // Explicit Pages win over the report's store. A report whose PreviewPages throws gives no store
  // at all.
  if (Pages) return Pages;
  if (!Report) return nullptr;
  try {
    return dynamic_cast<TfrxPreviewPages*>(&Report->PreviewPages());
  } catch (const std::exception&) {
    return nullptr;  // a report without a store has neither outline nor anchors
  }
}

bool TfrxPDFExport::FindStoreAnchor(const std::string& anchor, int& page, double& top) const {
  if (!FStore) return false;
  const int i = FStore->LookupAnchor(anchor);
  if (i < 0) return false;
  // LookupAnchor's index selects a child of the "anchors" element, and its page and top are read
  // as integers.
  const TfrxXMLItem& item = FStore->Document().Root().FindItem("anchors").Items(i);
  page = AttrToInt(item.Prop("page"));
  top = AttrToInt(item.Prop("top"));
  return true;
}

int TfrxPDFExport::WriteOutline() {
  // Depth first, keeping only bookmarks on exported pages (with their children).
  std::vector<OutlineNode> nodes;
  std::vector<int> top;
  // Numbers are predicted, not reserved: the outline root gets FObjectCount + 1 and node i gets
  // root + 1 + i. This holds because Begin is called below in that same order, root first, with
  // nothing numbered in between.
  const int root = FObjectCount + 1;
  auto walk = [&](auto&& self, const std::vector<TfrxPDFOutlineItem>& items, int parentNode) -> std::vector<int> {
    std::vector<int> kept;
    for (const TfrxPDFOutlineItem& item : items) {
      // A bookmark on a page that was not exported is dropped together with all its children.
      if (!PageObjectOf(item.Page)) continue;
      const int at = static_cast<int>(nodes.size());
      nodes.push_back({&item});
      nodes[static_cast<std::size_t>(at)].Object = root + 1 + at;
      nodes[static_cast<std::size_t>(at)].Parent = parentNode < 0 ? root : nodes[static_cast<std::size_t>(parentNode)].Object;
      const std::vector<int> children = self(self, item.Children, at);
      // The reference is taken only after the recursion, because push_back in the recursive call
      // may reallocate nodes.
      OutlineNode& n = nodes[static_cast<std::size_t>(at)];
      if (!children.empty()) {
        n.First = nodes[static_cast<std::size_t>(children.front())].Object;
        n.Last = nodes[static_cast<std::size_t>(children.back())].Object;
        // A positive count is the number of direct children kept, which readers show as an open
        // entry.
        n.Count = static_cast<int>(children.size());
      }
      kept.push_back(at);
    }
    for (std::size_t i = 0; i < kept.size(); ++i) {
      OutlineNode& n = nodes[static_cast<std::size_t>(kept[i])];
      if (i > 0) n.Prev = nodes[static_cast<std::size_t>(kept[i - 1])].Object;
      if (i + 1 < kept.size()) n.Next = nodes[static_cast<std::size_t>(kept[i + 1])].Object;
    }
    return kept;
  };
  top = walk(walk, FOutline, -1);
  // With no bookmark kept, 0 is returned and the catalogue gets no /Outlines.
  if (nodes.empty()) return 0;

  TfrxPDFObjectWriter& o = *FObj;
  o.Begin();
  o.Line("<<");
  o.Line("/Type /Outlines");
  // The count covers only the top-level items kept.
  o.Line("/Count " + std::to_string(top.size()));
  o.Line("/First " + ref(nodes[static_cast<std::size_t>(top.front())].Object));
  o.Line("/Last " + ref(nodes[static_cast<std::size_t>(top.back())].Object));
  o.Line(">>");
  o.End();
  for (const OutlineNode& n : nodes) {
    o.Begin();
    o.Line("<<");
    o.Line("/Title " + TextString(n.Object, n.Item->Text));
    o.Line("/Parent " + ref(n.Parent));
    if (n.Prev) o.Line("/Prev " + ref(n.Prev));
    if (n.Next) o.Line("/Next " + ref(n.Next));
    if (n.First) {
      o.Line("/First " + ref(n.First));
      o.Line("/Last " + ref(n.Last));
      o.Line("/Count " + std::to_string(n.Count));
    }
    const double y = DestinationY(n.Item->Page, n.Item->Top);
    // The destination is /XYZ with left 0, the computed y and zoom 0; y is truncated to an integer
    // in the text.
    o.Line("/Dest [" + ref(PageObjectOf(n.Item->Page)) + " /XYZ 0 " + std::to_string(static_cast<long long>(y)) +
           " 0]");
    o.Line(">>");
    o.End();
  }
  return root;
}

void TfrxPDFExport::WritePageTree() {
  TfrxPDFObjectWriter& o = *FObj;
  // BeginAt fills number 1, the number reserved in Start.
  o.BeginAt(1);
  o.Line("<<");
  o.Line("/Type /Pages");
  std::string kids = "/Kids [";
  for (int p : FPageObjects) kids += ref(p) + " ";
  o.Line(kids + "]");
  o.Line("/Count " + std::to_string(FPageObjects.size()));
  o.Line(">>");
  o.End();
}

int TfrxPDFExport::WriteInfo() {
  TfrxPDFObjectWriter& o = *FObj;
  const int info = o.Begin();
  o.Line("<<");
  // All six entries are written even when they are empty, each encrypted with the info object's
  // number under protection.
  o.Line("/Title " + TextString(info, Title));
  o.Line("/Author " + TextString(info, Author));
  o.Line("/Subject " + TextString(info, Subject));
  o.Line("/Keywords " + TextString(info, Keywords));
  o.Line("/Creator " + TextString(info, Creator));
  o.Line("/Producer " + TextString(info, Producer));
  // One date string serves as both the creation date and the modification date.
  const std::string date = DateString(info);
  o.Line("/CreationDate " + date);
  o.Line("/ModDate " + date);
  o.Line(">>");
  o.End();
  return info;
}

void TfrxPDFExport::WriteAnnots() {
  TfrxPDFObjectWriter& o = *FObj;
  for (const Annot& a : FAnnots) {
    o.BeginAt(a.Object);
    o.Line("<<");
    o.Line("/Type /Annot");
    o.Line("/Subtype /Link");
    o.Line("/Rect [" + a.Rect + "]");
    if (!a.URI.empty()) {
      o.Line("/BS << /W 0 >>");
      o.Line("/A <<");
      // Under protection the URI is encrypted with the annotation's own object number.
      o.Line("/URI " + (FProtected ? FSecurity.EncryptedLiteral(a.Object, a.URI) : "(" + PDFEscapeLiteral(a.URI) + ")"));
      o.Line("/Type /Action");
      o.Line("/S /URI");
      o.Line(">>");
    } else if (const int page = PageObjectOf(a.Page)) {
      // The top is measured from the top of the page, as PDF measures from its bottom.
      const double y = DestinationY(a.Page, a.Top);
      o.Line("/Border [16 16 0]");
      o.Line("/Dest [" + ref(page) + " /XYZ null " + std::to_string(static_cast<long long>(y)) + " null]");
    } else {
      o.Line("/Border [0 0 0]");
    }
    o.Line(">>");
    o.End();
  }
}

std::vector<std::pair<std::string, int>> TfrxPDFExport::WriteAttachments() {
  std::vector<std::pair<std::string, int>> files;
  TfrxPDFObjectWriter& o = *FObj;
  for (const TfrxPDFAttachment& a : Attachments) {
    const int stream = o.Begin();
    TfrxMD5 md5;
    md5.Update(a.Data);
    const TfrxMD5Digest sum = md5.Finalize();
    std::string extra = " /Type /EmbeddedFile";
    if (!a.MimeType.empty()) extra += " /Subtype " + PDFName(a.MimeType);
    // /Params holds the size of the raw data, the attachment's own date (or the export time when
    // that date is 0) and the raw MD5 bytes as a byte string.
    extra += " /Params << /Size " + std::to_string(a.Data.size()) + " /ModDate " +
             ByteString(stream, pdfDate(a.ModDate != 0 ? a.ModDate : FExportTime)) + " /CheckSum " +
             ByteString(stream, std::string_view(reinterpret_cast<const char*>(sum.data()), sum.size())) + " >>";
    o.Stream(stream, a.Data, extra);
    o.End();
    const int spec = o.Begin();
    o.Line("<<");
    o.Line("/Type /Filespec");
    o.Line("/F " + ByteString(spec, a.Name));
    o.Line("/UF " + TextString(spec, a.Name));
    if (!a.Description.empty()) o.Line("/Desc " + TextString(spec, a.Description));
    o.Line("/AFRelationship " + PDFName(a.Relationship.empty() ? "Unspecified" : a.Relationship));
    // Both /F and /UF under /EF point to the same stream object.
    o.Line("/EF << /F " + ref(stream) + " /UF " + ref(stream) + " >>");
    o.Line(">>");
    o.End();
    // Each pair links the attachment's name to the number of its file specification, for the
    // catalogue.
    files.emplace_back(a.Name, spec);
  }
  return files;
}

int TfrxPDFExport::WriteMetadata() {
  TfrxPDFObjectWriter& o = *FObj;
  const int metadata = o.Begin();
  // Left uncompressed, so that tools that do not read PDF still find it.
  FOutput->Stream(metadata, xmpPacket(*this, FExportTime, FUtcOffset), false, FSink->Security(),
                  " /Type /Metadata /Subtype /XML");
  o.End();
  return metadata;
}

int TfrxPDFExport::WriteCatalog(int outline, int metadata, const std::vector<std::pair<std::string, int>>& files) {
  TfrxPDFObjectWriter& o = *FObj;
  const int catalog = o.Begin();
  o.Line("<<");
  o.Line("/Type /Catalog");
  o.Line("/Pages " + ref(1));
  // /UseOutlines follows the Outline flag even when WriteOutline wrote no outline object.
  o.Line(std::string("/PageMode ") + (Outline ? "/UseOutlines" : "/UseNone"));
  if (outline) o.Line("/Outlines " + ref(outline));
  o.Line("/ViewerPreferences <<");
  if (!Title.empty()) o.Line("/DisplayDocTitle true");
  if (HideToolbar) o.Line("/HideToolbar true");
  if (HideMenubar) o.Line("/HideMenubar true");
  if (HideWindowUI) o.Line("/HideWindowUI true");
  if (FitWindow) o.Line("/FitWindow true");
  if (CenterWindow) o.Line("/CenterWindow true");
  if (!PrintScaling) o.Line("/PrintScaling /None");
  o.Line(">>");
  if (metadata) o.Line("/Metadata " + ref(metadata));
  if (!files.empty()) {
    // A name tree's keys go in the order of their bytes.
    std::vector<std::pair<std::string, int>> sorted;
    // The keys are the PDFTextBytes of the names, sorted by byte value. The sort is stable, so
    // equal names keep their order, and /AF keeps the original order.
    for (const auto& [name, spec] : files) sorted.emplace_back(PDFTextBytes(name), spec);
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::string names = "/Names << /EmbeddedFiles << /Names [";
    for (const auto& [key, spec] : sorted) names += ByteString(catalog, key) + " " + ref(spec) + " ";
    o.Line(names + "] >> >>");
    std::string af = "/AF [";
    for (const auto& file : files) af += ref(file.second) + " ";
    o.Line(af + "]");
  }
  o.Line(">>");
  o.End();
  return catalog;
}

void TfrxPDFExport::WriteXrefAndTrailer(int catalog, int info) {
  // The offsets are known once everything before the table is written.
  FOutput->Flush();
  CheckOutput();
  const std::uint64_t xref = FOutput->Position();
  // Entry 0 is the free head. Each entry is exactly 20 bytes: a ten-digit offset, a space, a
  // five-digit generation, a space, "n" and CR LF.
  std::string table = "xref\r\n0 " + std::to_string(FObjectCount + 1) + "\r\n0000000000 65535 f\r\n";
  const std::vector<std::uint64_t>& offsets = FOutput->Offsets();
  for (int n = 1; n <= FObjectCount; ++n) {
    char entry[32];
    // A number with no recorded offset gets offset 0.
    const auto offset = static_cast<std::size_t>(n) <= offsets.size() ? offsets[static_cast<std::size_t>(n - 1)] : 0;
    std::snprintf(entry, sizeof entry, "%010llu 00000 n\r\n", static_cast<unsigned long long>(offset));
    table += entry;
  }
  Write(table);
  WriteLine("trailer");
  WriteLine("<<");
  WriteLine("/Size " + std::to_string(FObjectCount + 1));
  WriteLine("/Root " + ref(catalog));
  WriteLine("/Info " + ref(info));
  WriteLine("/ID [<" + FFileID + "><" + FFileID + ">]");
  // The encryption dictionary goes into the trailer only when the document is protected.
  if (FProtected) Write(FSecurity.EncryptionDictionary());
  WriteLine(">>");
  WriteLine("startxref");
  // startxref gives the byte position of the "xref" keyword, as taken after the flush.
  WriteLine(std::to_string(xref));
  WriteLine("%%EOF");
}

// The file is complete on disk before it takes the target's name.
void TfrxPDFExport::Complete() {
  FOutput->Flush();
  CheckOutput();
  FOutput.reset();
  if (FFile) {
    // errno is cleared so that a value left from an earlier call is not reported as the reason.
    errno = 0;
    FFile->close();
    if (FFile->fail()) WriteFailed(errno ? std::strerror(errno) : "write error");
    // The temporary file lies in the target's directory, so rename replaces the target in a single
    // step.
    if (std::rename(FTempName.c_str(), FTarget.c_str()) != 0) WriteFailed(std::strerror(errno));
    FTempName.clear();
  }
}

void TfrxPDFExport::Finish() {
  if (!FStarted) throw EExportError("The PDF export has not been started");
  if (FContent) throw EExportError("The PDF export has a page that was not finished");
  Guarded([&] {
    // A file without pages is no PDF a reader opens; the old target stays.
    if (FPageObjects.empty())
      throw EExportError("The report has no pages: nothing was exported" +
                         (FTarget.empty() ? std::string() : " to \"" + FTarget + "\""));
    // Font objects are written first, under the numbers reserved in DoFinishPage.
    for (std::size_t i = 0; i < FFonts.size(); ++i) FFonts[i].WriteFontObjects(*FSink, FEmbedded);
    WritePageTree();
    const int info = WriteInfo();
    const int outline = Outline ? WriteOutline() : 0;
    WriteAnnots();
    const auto files = WriteAttachments();
    const int metadata = WriteMetadata();
    const int catalog = WriteCatalog(outline, metadata, files);
    WriteXrefAndTrailer(catalog, info);
    Complete();
  });
  // Here CloseOutput keeps the file, since FTempName is already empty after the rename. A caller's
  // Stream is left open.
  CloseOutput(true);
  FStarted = false;
  FFonts.clear();
  FImages.clear();
  FAnnots.clear();
  FOutline.clear();
  FStore = nullptr;
}

}  // namespace fr
