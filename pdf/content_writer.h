// The operators of one PDF content stream, one method per operator, each
// writing its operands and its name on one line (CR LF).
//
// The writer knows the graphics state in force (colours, line width, dash,
// font, text spacing and scaling, kept across q and Q as a reader keeps
// them) and leaves out an operator that would set a value already set.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace fr {

// The shortest exact form with at most two decimals and a point as
// separator: "12.5", "-3", "0", "0.75".
std::string PDFNum(double v);

class TfrxPDFContentWriter {
 public:
  // Graphics state.
  void q();
  void Q();
  void w(double width);
  void d(std::string_view dashPattern);  // the operands, "[6 ] 0"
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
  void Tm(double a, double b, double c, double d, double e, double f);
  void Tj(std::string_view hexGlyphs);
  void Tz(double scaling);
  void Tc(double spacing);
  void Tr(int mode);

  void Do(std::string_view resourceName);
  // Operators written elsewhere, whole lines that leave the state as they
  // found it (a shown line of text restores the font it switched from).
  void Raw(std::string_view operators) { FData += operators; }

  const std::string& Data() const { return FData; }
  std::string TakeData() { return std::move(FData); }

 private:
  // What the reader has in force; a fresh page starts from the defaults.
  struct State {
    std::string Stroke = "0 0 0", Fill = "0 0 0", Width = "1", Dash = "[] 0", Font, CharSpace = "0",
                Scaling = "100";
    int Render = 0;
  };
  void Op(std::string_view operands, std::string_view op);
  void Nums(std::initializer_list<double> values);
  // Writes "value op" unless the state already holds the value.
  void Set(std::string& held, std::string_view value, std::string_view op);

  std::string FData;
  State FState;
  std::vector<State> FSaved;
};

}  // namespace fr
