/*
 * Builds the text of one PDF content stream. Every operator method appends its operands and its
 * name through Op. The state-setting operators go through Set, which compares the formatted value
 * with FState and writes nothing when the two are equal. q pushes a copy of FState onto FSaved and
 * Q pops it, so this skipping stays in step with what a reader has in force after a restore. Every
 * number passes through appendNum: values that are not finite become 0, values are clamped to
 * ±1e9, written in fixed notation, and stripped of trailing zeros.
 */
#include "pdf/content_writer.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace fr {
namespace {

constexpr std::string_view kEOL = "\r\n";

// Readers reject numbers far beyond any page; broken geometry is held
// inside a range they accept rather than written as garbage.
void appendNum(std::string& out, double v, int decimals = 2) {
  // NaN and the infinities become 0 before the clamp, because std::clamp cannot order NaN.
  if (!std::isfinite(v)) v = 0;
  v = std::clamp(v, -1e9, 1e9);
  char buf[32];
  // 32 characters hold the widest clamped value with four decimals, "-1000000000.0000", which is
  // 16 characters.
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
  std::string_view s(buf, static_cast<std::size_t>(r.ptr - buf));
  // Trailing zeros of the two decimals say nothing.
  while (s.back() == '0') s.remove_suffix(1);
  // Fixed notation always writes a point, so this stops there. Examples: 12.50 gives "12.5", 3.00
  // gives "3." and then "3", and -0.001 gives "-0.00", then "-0", which becomes "0".
  if (s.back() == '.') s.remove_suffix(1);
  if (s == "-0") s = "0";
  out += s;
}

}  // namespace

std::string PDFNum(double v) {
  std::string s;
  appendNum(s, v);
  return s;
}

void TfrxPDFContentWriter::Op(std::string_view operands, std::string_view op) {
  FData += operands;
  // With no operands the line is just the operator name, for example "q\r\n".
  if (!operands.empty()) FData += ' ';
  FData += op;
  FData += kEOL;
}

void TfrxPDFContentWriter::Nums(std::initializer_list<double> values) {
  for (double v : values) {
    appendNum(FData, v);
    // Nums leaves a trailing space, so the following Op({}, name) completes a line such as "10 20
    // m".
    FData += ' ';
  }
}

void TfrxPDFContentWriter::Set(std::string& held, std::string_view value, std::string_view op) {
  // The comparison is made on the formatted text. Widths 1.001 and 1 both print "1", so a second
  // call with either one writes nothing.
  if (held == value) return;
  held = value;
  Op(value, op);
}

void TfrxPDFContentWriter::q() {
  // The copy saved here is what Q puts back, matching the restore the reader performs for Q.
  FSaved.push_back(FState);
  Op({}, "q");
}

void TfrxPDFContentWriter::Q() {
  if (FSaved.empty()) return;  // an unbalanced Q would break the reader's state
  FState = std::move(FSaved.back());
  FSaved.pop_back();
  Op({}, "Q");
}

// The width is formatted with PDFNum before the comparison, so only changes visible at two
// decimals are written.
void TfrxPDFContentWriter::w(double width) { Set(FState.Width, PDFNum(width), "w"); }
void TfrxPDFContentWriter::d(std::string_view dashPattern) { Set(FState.Dash, dashPattern, "d"); }
void TfrxPDFContentWriter::RG(std::string_view colorText) { Set(FState.Stroke, colorText, "RG"); }
void TfrxPDFContentWriter::rg(std::string_view colorText) { Set(FState.Fill, colorText, "rg"); }

// cm, the path operators and the text positioning operators are never tracked in FState; every
// call writes its line.
void TfrxPDFContentWriter::cm(double a, double b, double c, double d, double e, double f) {
  Nums({a, b, c, d, e, f});
  Op({}, "cm");
}

void TfrxPDFContentWriter::m(double x, double y) {
  Nums({x, y});
  Op({}, "m");
}

void TfrxPDFContentWriter::l(double x, double y) {
  Nums({x, y});
  Op({}, "l");
}

void TfrxPDFContentWriter::c(double x1, double y1, double x2, double y2, double x3, double y3) {
  Nums({x1, y1, x2, y2, x3, y3});
  Op({}, "c");
}

void TfrxPDFContentWriter::re(double x, double y, double width, double height) {
  Nums({x, y, width, height});
  Op({}, "re");
}

void TfrxPDFContentWriter::h() { Op({}, "h"); }
void TfrxPDFContentWriter::S() { Op({}, "S"); }
void TfrxPDFContentWriter::f() { Op({}, "f"); }
void TfrxPDFContentWriter::B() { Op({}, "B"); }
void TfrxPDFContentWriter::W() { Op({}, "W"); }
void TfrxPDFContentWriter::n() { Op({}, "n"); }

void TfrxPDFContentWriter::Segment(double x1, double y1, double x2, double y2) {
  m(x1, y1);
  l(x2, y2);
  S();
}

void TfrxPDFContentWriter::BT() { Op({}, "BT"); }
void TfrxPDFContentWriter::ET() { Op({}, "ET"); }

void TfrxPDFContentWriter::Tf(std::string_view resourceName, int size) {
  std::string font(resourceName);
  font += ' ';
  font += std::to_string(size);
  // The held font text includes the size, so a change of either the resource name or the size
  // writes a new Tf.
  Set(FState.Font, font, "Tf");
}

void TfrxPDFContentWriter::Td(double x, double y) {
  Nums({x, y});
  Op({}, "Td");
}

void TfrxPDFContentWriter::Tj(std::string_view hexGlyphs) {
  // The glyphs are written as a hex string: "<" + hexGlyphs, then Op adds "> Tj" and the line end.
  FData += '<';
  FData += hexGlyphs;
  Op(">", "Tj");
}

void TfrxPDFContentWriter::Tm(double a, double b, double c, double d, double e, double f) {
  // The matrix's own factors need more than the two decimals of a position.
  for (double v : {a, b, c, d}) {
    // The four matrix factors keep four decimals, for example 0.86603 becomes "0.866". The
    // translation uses the usual two decimals.
    appendNum(FData, v, 4);
    FData += ' ';
  }
  Nums({e, f});
  Op({}, "Tm");
}

void TfrxPDFContentWriter::Tz(double scaling) { Set(FState.Scaling, PDFNum(scaling), "Tz"); }
void TfrxPDFContentWriter::Tc(double spacing) { Set(FState.CharSpace, PDFNum(spacing), "Tc"); }

void TfrxPDFContentWriter::Tr(int mode) {
  // The render mode is held as an int rather than as text, but it is skipped on equal values just
  // like the others.
  if (FState.Render == mode) return;
  FState.Render = mode;
  Op(std::to_string(mode), "Tr");
}

// Do is never suppressed; each call paints the named object again.
void TfrxPDFContentWriter::Do(std::string_view resourceName) { Op(resourceName, "Do"); }

}  // namespace fr
