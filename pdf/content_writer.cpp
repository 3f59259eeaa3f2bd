#include "pdf/content_writer.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace fr {
namespace {

constexpr std::string_view kEOL = "\r\n";

// Readers reject numbers far beyond any page; broken geometry is held
// inside a range they accept rather than written as garbage.
void appendNum(std::string& out, double v) {
  if (!std::isfinite(v)) v = 0;
  v = std::clamp(v, -1e9, 1e9);
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 2);
  std::string_view s(buf, static_cast<std::size_t>(r.ptr - buf));
  if (s == "-0.00") s = "0.00";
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
  if (!operands.empty()) FData += ' ';
  FData += op;
  FData += kEOL;
}

void TfrxPDFContentWriter::Nums(std::initializer_list<double> values) {
  for (double v : values) {
    appendNum(FData, v);
    FData += ' ';
  }
}

void TfrxPDFContentWriter::q() { Op({}, "q"); }
void TfrxPDFContentWriter::Q() { Op({}, "Q"); }

void TfrxPDFContentWriter::w(double width) {
  Nums({width});
  Op({}, "w");
}

void TfrxPDFContentWriter::d(std::string_view dashPattern) { Op(dashPattern, "d"); }
void TfrxPDFContentWriter::RG(std::string_view colorText) { Op(colorText, "RG"); }
void TfrxPDFContentWriter::rg(std::string_view colorText) { Op(colorText, "rg"); }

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
  Op(std::string(resourceName) + " " + std::to_string(size), "Tf");
}

void TfrxPDFContentWriter::Td(double x, double y) {
  Nums({x, y});
  Op({}, "Td");
}

void TfrxPDFContentWriter::Tj(std::string_view hexGlyphs) {
  FData += '<';
  FData += hexGlyphs;
  Op(">", "Tj");
}

void TfrxPDFContentWriter::Tz(double scaling) {
  Nums({scaling});
  Op({}, "Tz");
}

void TfrxPDFContentWriter::Tc(double spacing) {
  Nums({spacing});
  Op({}, "Tc");
}

void TfrxPDFContentWriter::Do(std::string_view resourceName) { Op(resourceName, "Do"); }

void TfrxPDFContentWriter::Raw(std::string_view line) {
  FData += line;
  FData += kEOL;
}

}  // namespace fr
