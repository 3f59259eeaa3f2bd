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
  out.RG("1 0 0");
  out.w(0.75);
  out.Segment(0, 1, 2, 3);
  out.BT();
  out.Tf("/F0", 10);
  out.Td(12.5, -3);
  out.Tj("0041");
  out.ET();
  out.Q();
  EXPECT_EQ(out.Data(),
            "q\r\n1 2.5 30 40.13 re\r\nW\r\nn\r\n1 0 0 RG\r\n0.75 w\r\n0 1 m\r\n2 3 l\r\nS\r\n"
            "BT\r\n/F0 10 Tf\r\n12.5 -3 Td\r\n<0041> Tj\r\nET\r\nQ\r\n");
}

// A value already in force is not written again; Q brings back what q saved,
// as a reader does.
TEST(ContentWriter, WritesStateOnlyWhenItChanges) {
  TfrxPDFContentWriter out;
  out.RG("0 0 0");  // a page starts black, width 1, solid
  out.w(1);
  out.d("[] 0");
  out.rg("1 0 0");
  out.rg("1 0 0");
  out.w(0.75);
  out.w(0.75);
  out.q();
  out.w(2);
  out.rg("0 0 1");
  out.Tf("/F0", 10);
  out.Q();
  out.w(0.75);    // restored: nothing to write
  out.rg("0 0 1");  // restored to red: written
  out.Tf("/F0", 10);  // the font set inside q is gone
  out.Tz(100);
  out.Tc(0);
  out.Tr(0);
  EXPECT_EQ(out.Data(),
            "1 0 0 rg\r\n0.75 w\r\nq\r\n2 w\r\n0 0 1 rg\r\n/F0 10 Tf\r\nQ\r\n0 0 1 rg\r\n/F0 10 Tf\r\n");
}

}  // namespace
}  // namespace fr
