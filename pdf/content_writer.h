// The operators of one PDF content stream, one method per operator, each
// writing its operands and its name on one line (CR LF).
#pragma once

#include <string>
#include <string_view>

namespace fr {

// Fixed notation, two decimals, a point as separator ("12.50", "-3.00").
std::string PDFNum(double v);

class TfrxPDFContentWriter {
 public:
  // Graphics state.
  void q();
  void Q();
  void w(double width);
  void d(std::string_view dashPattern);  // the whole pattern, "[6.00 ] 0"
  void RG(std::string_view colorText);
  void rg(std::string_view colorText);
  void cm(double a, double b, double c, double d, double e, double f);

  // Paths and painting.
  void m(double x, double y);
  void l(double x, double y);
  void c(double x1, double y1, double x2, double y2, double x3, double y3);
  void re(double x, double y, double width, double height);
  void h();
  void S();
  void f();
  void B();
  void W();
  void n();
  // A straight segment, stroked: "m", "l", "S".
  void Segment(double x1, double y1, double x2, double y2);

  // Text.
  void BT();
  void ET();
  void Tf(std::string_view resourceName, int size);
  void Td(double x, double y);
  void Tj(std::string_view hexGlyphs);
  void Tz(double scaling);
  void Tc(double spacing);

  void Do(std::string_view resourceName);
  // A line that holds several operators at once.
  void Raw(std::string_view line);

  const std::string& Data() const { return FData; }
  std::string TakeData() { return std::move(FData); }

 private:
  void Op(std::string_view operands, std::string_view op);
  void Nums(std::initializer_list<double> values);

  std::string FData;
};

}  // namespace fr
