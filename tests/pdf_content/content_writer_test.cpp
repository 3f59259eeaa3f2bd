// The content stream writer: operator lines and number forms.
#include <gtest/gtest.h>

#include <cmath>

#include "pdf/content_writer.h"

namespace fr {
namespace {

TEST(ContentWriter, WritesOneOperatorPerLine) {
  TfrxPDFContentWriter out;
  out.q();
  out.re(1, 2.5, 30, 40.126);
  out.W();
  out.n();
  out.RG("0 0 0");
  out.w(0.75);
  out.Segment(0, 1, 2, 3);
  out.BT();
  out.Tf("/F0", 10);
  out.Td(12.5, -3);
  out.Tj("0041");
  out.ET();
  out.Q();
  EXPECT_EQ(out.Data(),
            "q\r\n1.00 2.50 30.00 40.13 re\r\nW\r\nn\r\n0 0 0 RG\r\n0.75 w\r\n0.00 1.00 m\r\n2.00 3.00 l\r\nS\r\n"
            "BT\r\n/F0 10 Tf\r\n12.50 -3.00 Td\r\n<0041> Tj\r\nET\r\nQ\r\n");
}

}  // namespace
}  // namespace fr
