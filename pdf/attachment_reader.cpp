/*
 * Finds the files embedded in a PDF and returns the first one whose name or MIME subtype matches
 * the request. findAttachments resolves the trailer's Root catalogue, walks the EmbeddedFiles name
 * tree under /Names, and then reads the /AF array. Every file specification it meets goes through
 * collectFileSpec, which keeps it only when its /EF entry resolves to a stream. ReadPDFAttachment
 * opens the document with the password and retries the search once after Rebuild when a broken
 * reference shows up. Every exception ends up as an Error text in the result instead of escaping
 * the call.
 */
#include "pdf/attachment_reader.h"

#include <set>
#include <vector>

#include "pdf/object_reader.h"

namespace fr {
namespace {

using namespace pdfread;

struct Found {
  std::string Name, Mime;
  Obj Stream;
};

void collectFileSpec(Document& doc, const Obj& specRef, std::vector<Found>& out) {
  const Obj spec = doc.Resolve(specRef);
  const Obj* ef = spec.Get("EF");
  if (!ef) return;
  const Obj efd = doc.Resolve(*ef);
  // The Unicode /UF entry is preferred over /F, both here for the embedded stream and below for
  // the name that is reported.
  const Obj* file = efd.Get("UF") ? efd.Get("UF") : efd.Get("F");
  if (!file) return;
  Found f;
  const Obj* name = spec.Get("UF") ? spec.Get("UF") : spec.Get("F");
  if (name) f.Name = textOf(doc.Resolve(*name).Text);
  f.Stream = doc.Resolve(*file);
  // An /EF entry that resolves to anything other than a stream adds nothing to out, so such a
  // specification is silently skipped.
  if (f.Stream.K != Obj::Stream) return;
  if (const Obj* sub = f.Stream.Get("Subtype")) f.Mime = sub->Text;
  out.push_back(std::move(f));
}

// A depth past 32, or an indirect node already in seen, ends the walk, so a cyclic or very deep
// Kids chain cannot recurse without bound. Direct (non-Ref) nodes are not recorded in seen.
void walkNameTree(Document& doc, const Obj& nodeRef, std::vector<Found>& out, std::set<int>& seen, int depth) {
  if (depth > 32) return;
  if (nodeRef.K == Obj::Ref && !seen.insert(nodeRef.RefNum).second) return;
  const Obj node = doc.Resolve(nodeRef);
  if (const Obj* names = node.Get("Names")) {
    const Obj list = doc.Resolve(*names);
    // A /Names array alternates key and value. Starting at 1 and stepping by 2 visits only the
    // file specifications; an odd trailing key with no value is never read.
    for (std::size_t i = 1; i < list.Items.size(); i += 2) collectFileSpec(doc, list.Items[i], out);
  }
  if (const Obj* kids = node.Get("Kids")) {
    const Obj list = doc.Resolve(*kids);
    for (const Obj& kid : list.Items) walkNameTree(doc, kid, out, seen, depth + 1);
  }
}

std::vector<Found> findAttachments(Document& doc) {
  const Obj catalog = doc.Resolve(*doc.Trailer.Get("Root"));
  std::vector<Found> files;
  std::set<int> seen;
  if (const Obj* names = catalog.Get("Names")) {
    const Obj tree = doc.Resolve(*names);
    if (const Obj* embedded = tree.Get("EmbeddedFiles")) walkNameTree(doc, *embedded, files, seen, 0);
  }
  // Associated files come after the name tree's files, so a specification listed in both places
  // appears twice; the first match still wins.
  if (const Obj* af = catalog.Get("AF")) {
    const Obj list = doc.Resolve(*af);
    for (const Obj& spec : list.Items) collectFileSpec(doc, spec, files);
  }
  return files;
}

}  // namespace

TfrxPDFAttachmentResult ReadPDFAttachment(std::string_view pdf, std::string_view nameOrMime,
                                          std::string_view password) {
  TfrxPDFAttachmentResult result;
  try {
    Document doc(pdf);
    doc.Load(password);
    std::vector<Found> files;
    try {
      files = findAttachments(doc);
    } catch (const EBroken&) {
      // A table that points beside its objects: look for them in the file.
      if (doc.Rebuilt()) throw;
      // Only one rebuild is tried. If findAttachments throws EBroken again, the exception reaches
      // the outer handler and becomes the result's Error.
      doc.Rebuild();
      files = findAttachments(doc);
    }
    for (const Found& f : files) {
      // The comparison is exact, byte for byte, with no case folding, against either the file name
      // or the stream's /Subtype text.
      if (f.Name != nameOrMime && f.Mime != nameOrMime) continue;
      result.Name = f.Name;
      result.MimeType = f.Mime;
      result.Data = doc.StreamData(f.Stream);
      result.Ok = true;
      return result;
    }
    // The message tells a document with no attachments apart from one whose attachments simply do
    // not match.
    result.Error = files.empty() ? "the PDF file has no attached files"
                                 : "the PDF file has no attached file named or typed \"" + std::string(nameOrMime) + "\"";
  } catch (const EBroken& e) {
    result.Error = e.what();
  } catch (const std::exception& e) {
    // Out of memory or a number past its range in broken data.
    result.Error = std::string("the PDF file cannot be read: ") + e.what();
  }
  return result;
}

}  // namespace fr
