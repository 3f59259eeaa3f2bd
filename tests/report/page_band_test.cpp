// Pages (paper, orientation, margins, columns, layout) and bands (kinds,
// child links, fills, background box, columns).
#include <gtest/gtest.h>

#include "report/report.h"

namespace fr {
namespace {

TEST(ReportPage, StartsAsA4PortraitWithoutMargins) {
  TfrxReportPage p;
  EXPECT_EQ(p.PaperWidth(), 210);
  EXPECT_EQ(p.PaperHeight(), 297);
  EXPECT_EQ(p.PaperSize(), 9);
  EXPECT_EQ(p.Orientation(), poPortrait);
  // 794 by 1123 pixels is the 210 by 297 paper multiplied by fr01cm and rounded.
  EXPECT_EQ(p.Width(), 794);
  EXPECT_EQ(p.Height(), 1123);
  EXPECT_EQ(p.LeftMargin + p.RightMargin + p.TopMargin + p.BottomMargin, 0);
  // SetDefaults sets each margin to 10 and keeps paper code 9.
  p.SetDefaults();
  EXPECT_EQ(p.LeftMargin, 10);
  EXPECT_EQ(p.RightMargin, 10);
  EXPECT_EQ(p.TopMargin, 10);
  EXPECT_EQ(p.BottomMargin, 10);
  EXPECT_EQ(p.PaperSize(), 9);
}

TEST(ReportPage, PaperSizeSettersFollowTheTable) {
  struct Case {
    int orientation, code;
    double width, height;
    int expectedCode;
  };
  // Each row gives the orientation, the code passed to SetPaperSize, the expected paper width and
  // height, and the code read back; codes missing from the table, such as 48 and 49, keep the 100
  // by 200 size, and 256 and 300 keep it too and only store the code.
  const Case cases[] = {
      {poPortrait, 1, 215.9, 279.4, 1},
      {poPortrait, 8, 297, 420, 8},
      {poPortrait, 9, 210, 297, 9},
      {poPortrait, 11, 148, 210, 11},
      {poPortrait, 66, 420, 594, 66},
      {poPortrait, 68, 322, 445, 68},
      {poLandscape, 9, 297, 210, 9},     // swapped for landscape
      {poPortrait, 48, 100, 200, 48},    // not in the table: size unchanged
      {poPortrait, 49, 100, 200, 49},
      {poPortrait, 256, 100, 200, 256},  // custom: only the code changes
      {poPortrait, 300, 100, 200, 300},
  };
  for (const Case& c : cases) {
    TfrxReportPage p;
    p.SetPaperWidth(100);
    p.SetPaperHeight(200);
    // For landscape the orientation is set first and the size reset to 100 by 200, so only the
    // table lookup can produce the swapped 297 by 210.
    if (c.orientation == poLandscape) {
      p.SetOrientation(poLandscape);
      p.SetPaperWidth(100);
      p.SetPaperHeight(200);
    }
    p.SetPaperSize(c.code);
    EXPECT_DOUBLE_EQ(p.PaperWidth(), c.width) << c.code;
    EXPECT_DOUBLE_EQ(p.PaperHeight(), c.height) << c.code;
    EXPECT_EQ(p.PaperSize(), c.expectedCode);
    // The width in pixels is the paper width times fr01cm, rounded to the nearest whole number.
    EXPECT_EQ(p.Width(), std::nearbyint(c.width * fr01cm)) << c.code;
  }
}

TEST(ReportPage, PaperWidthIsRoundedAndMakesThePaperCustom) {
  TfrxReportPage p;
  p.SetPaperWidth(210.123456789);
  // The width keeps eight decimal places, so 210.123456789 becomes 210.12345679, and setting a
  // width directly switches the code to 256.
  EXPECT_DOUBLE_EQ(p.PaperWidth(), 210.12345679);
  EXPECT_EQ(p.PaperSize(), 256);
  p.SetPaperHeight(100.5);
  EXPECT_EQ(p.Height(), 380);  // round(379.842765) to a whole pixel
}

TEST(ReportPage, OrientationSwapsPaperAndRotatesMargins) {
  TfrxReportPage p;
  p.LeftMargin = 10;
  p.RightMargin = 20;
  p.TopMargin = 30;
  p.BottomMargin = 40;
  // Going landscape swaps paper width and height and rotates the margins: the old top becomes
  // left, bottom becomes right, right becomes top and left becomes bottom.
  p.SetOrientation(poLandscape);
  EXPECT_EQ(p.PaperWidth(), 297);
  EXPECT_EQ(p.PaperHeight(), 210);
  EXPECT_EQ(p.LeftMargin, 30);
  EXPECT_EQ(p.RightMargin, 40);
  EXPECT_EQ(p.TopMargin, 20);
  EXPECT_EQ(p.BottomMargin, 10);
  EXPECT_EQ(p.Width(), 1123);
  p.SetOrientation(poLandscape);  // unchanged: nothing moves
  EXPECT_EQ(p.LeftMargin, 30);
  // Going back to portrait rotates the other way and restores the starting margins exactly.
  p.SetOrientation(poPortrait);
  EXPECT_EQ(p.PaperWidth(), 210);
  EXPECT_EQ(p.LeftMargin, 10);
  EXPECT_EQ(p.RightMargin, 20);
  EXPECT_EQ(p.TopMargin, 30);
  EXPECT_EQ(p.BottomMargin, 40);
}

TEST(ReportPage, ColumnsSplitThePrintableWidth) {
  TfrxReportPage p;
  p.SetDefaults();
  // With 10 mm margins the printable width is 190, so three columns are 63.333 wide and start at
  // 0, 63.333 and 126.667, kept as text in ColumnPositions.
  p.SetColumns(3);
  EXPECT_NEAR(p.ColumnWidth, 63.3333333, 1e-6);
  ASSERT_EQ(p.ColumnPositions.Count(), 3);
  double expected[] = {0, 63.333333333333, 126.66666666667};
  for (int i = 0; i < 3; ++i) {
    double v = 0;
    ASSERT_TRUE(XmlToFloat(p.ColumnPositions.Lines[static_cast<std::size_t>(i)], v));
    EXPECT_NEAR(v, expected[i], 1e-9);
  }
  // Zero columns clears the positions but leaves ColumnWidth at its last value.
  p.SetColumns(0);
  EXPECT_EQ(p.ColumnPositions.Count(), 0);
  EXPECT_NEAR(p.ColumnWidth, 63.3333333, 1e-6);
}

TEST(ReportPage, PageCountBelowOneIsIgnored) {
  TfrxReportPage p;
  for (int v : {0, -3}) {
    // Counts of 0 or below are dropped and the count stays at its starting 1.
    p.SetPageCount(v);
    EXPECT_EQ(p.PageCount(), 1);
  }
  p.SetPageCount(4);
  EXPECT_EQ(p.PageCount(), 4);
}

TEST(ReportPage, BackgroundLivesInThePagesPictureView) {
  TfrxReportPage p;
  EXPECT_EQ(p.Color(), clNone);
  // The colour and frame set through the page's accessors are read back through property paths on
  // the page.
  p.SetColor(0x123456);
  p.Frame().Typ = ftLeft;
  EXPECT_EQ(GetPropValue(objRef(&p), "Color").toInt(), 0x123456);
  EXPECT_EQ(GetPropValue(objRef(&p), "Frame.Typ").toInt(), ftLeft);
}

TEST(ReportPage, AlignChildrenLaysBandsOutOnThePrintableArea) {
  TfrxReport r;
  auto* p = new TfrxReportPage;
  p->SetParent(&r);
  p->SetDefaults();
  auto* title = new TfrxReportTitle;
  auto* data = new TfrxMasterData;
  auto* vert = new TfrxMasterData;
  // title and data are horizontal bands; vert is vertical and so is stretched in height rather
  // than width.
  for (TfrxBand* b : std::vector<TfrxBand*>{title, data, vert}) b->SetParent(p);
  data->SetLeft(5);
  vert->Vertical = true;
  vert->SetTop(100);
  auto* memo = new TfrxMemoView;
  memo->SetParent(data);
  memo->SetWidth(50);
  memo->Align = baRight;
  p->AlignChildren();
  // With 10 mm margins the printable area is 190 by 277, turned into pixels through fr01cm.
  const double printableW = 190 * fr01cm, printableH = 277 * fr01cm;
  EXPECT_DOUBLE_EQ(title->Width(), printableW);
  // A band keeps its left offset of 5 and takes the rest of the printable width.
  EXPECT_DOUBLE_EQ(data->Width(), printableW - 5);
  EXPECT_DOUBLE_EQ(vert->Height(), printableH - 100);
  // The right-aligned memo ends at the band's right edge: the band width less the memo's own 50.
  EXPECT_DOUBLE_EQ(memo->Left(), printableW - 5 - 50);
  // The page itself is back to the whole paper.
  EXPECT_EQ(p->Width(), 794);
  EXPECT_EQ(p->Height(), 1123);

  // With two columns the data band shrinks to one column of 95, while the title keeps the full
  // printable width.
  p->SetColumns(2);
  p->AlignChildren();
  EXPECT_DOUBLE_EQ(title->Width(), printableW);  // titles span the page
  EXPECT_DOUBLE_EQ(data->Width(), 95 * fr01cm);
}

TEST(ReportPage, FindBandReturnsTheFirstOfAClassAndItsDescendants) {
  TfrxReportPage p;
  auto* footer = new TfrxFooter;
  auto* detail = new TfrxDetailData;
  auto* master = new TfrxMasterData;
  footer->SetParent(&p);
  detail->SetParent(&p);
  master->SetParent(&p);
  // FindBand returns the first band in list order that is of the class or a descendant: detail is
  // listed before master and both are data bands, so the data-band query gives detail.
  EXPECT_EQ(p.FindBand(TfrxDataBand::StaticClass()), detail);
  EXPECT_EQ(p.FindBand(TfrxMasterData::StaticClass()), master);
  EXPECT_EQ(p.FindBand(TfrxHeader::StaticClass()), nullptr);
}

TEST(Bands, NumbersFollowTheTableOfKinds) {
  struct Case {
    const char* cls;
    int number;
  };
  // Each class is created through FindClass and its band number checked; TfrxNullBand shares
  // number 0 with the report title.
  const Case cases[] = {
      {"TfrxReportTitle", 0}, {"TfrxReportSummary", 1}, {"TfrxPageHeader", 2}, {"TfrxPageFooter", 3},
      {"TfrxHeader", 4},      {"TfrxFooter", 5},        {"TfrxMasterData", 6}, {"TfrxDetailData", 7},
      {"TfrxSubdetailData", 8}, {"TfrxDataBand4", 9},   {"TfrxDataBand5", 10}, {"TfrxDataBand6", 11},
      {"TfrxGroupHeader", 12}, {"TfrxGroupFooter", 13}, {"TfrxChild", 14},     {"TfrxColumnHeader", 15},
      {"TfrxColumnFooter", 16}, {"TfrxOverlay", 17},    {"TfrxNullBand", 0},
  };
  for (const Case& c : cases) {
    const ClassInfo* ci = FindClass(c.cls);
    ASSERT_NE(ci, nullptr) << c.cls;
    std::unique_ptr<TfrxComponent> b(ci->Create());
    EXPECT_EQ(dynamic_cast<TfrxBand&>(*b).BandNumber(), c.number) << c.cls;
  }
}

TEST(Bands, KindsPublishOnlyTheirOwnFlags) {
  struct Case {
    const char* cls;
    const char* prop;
    bool published;
  };
  // Each row states whether the class publishes the named property, as ClassInfo::Find reports it.
  const Case cases[] = {
      {"TfrxPageFooter", "Child", false},       {"TfrxColumnFooter", "Child", false},
      {"TfrxOverlay", "Child", false},          {"TfrxNullBand", "Child", false},
      {"TfrxChild", "Child", true},             {"TfrxColumnHeader", "Stretched", true},
      {"TfrxPageHeader", "KeepChild", false},   {"TfrxPageHeader", "PrintChildIfInvisible", true},
      {"TfrxMasterData", "KeepTogether", true}, {"TfrxGroupHeader", "KeepTogether", true},
      {"TfrxHeader", "KeepTogether", false},    {"TfrxHeader", "ReprintOnNewPage", true},
      {"TfrxFooter", "StartNewPage", false},    {"TfrxPageFooter", "PrintOnLastPage", true},
      {"TfrxPageHeader", "PrintOnLastPage", false}, {"TfrxOverlay", "PrintOnTop", true},
      {"TfrxGroupFooter", "HideIfSingleDataRecord", true}, {"TfrxMasterData", "RowCount", true},
      {"TfrxGroupHeader", "Condition", true},   {"TfrxMasterData", "OutlineText", true},
      {"TfrxFooter", "OutlineText", false},     {"TfrxChild", "FillGap", true},
  };
  for (const Case& c : cases) {
    const ClassInfo* ci = FindClass(c.cls);
    ASSERT_NE(ci, nullptr);
    EXPECT_EQ(ci->Find(c.prop) != nullptr, c.published) << c.cls << "." << c.prop;
  }
  TfrxPageHeader ph;
  // PrintOnFirstPage starts true on a page header.
  EXPECT_TRUE(ph.PrintOnFirstPage);
}

TEST(Bands, ChildLinksRefuseCircles) {
  TfrxReportPage p;
  // Only slots 2, 6, 7 and 8 get bands, and the links build the chain 6, 7, 8, 2.
  TfrxChild* c[9] = {};
  for (int i : {2, 6, 7, 8}) {
    c[i] = new TfrxChild;
    c[i]->SetParent(&p);
  }
  c[6]->SetChild(c[7]);
  c[7]->SetChild(c[8]);
  c[8]->SetChild(c[2]);
  EXPECT_EQ(c[8]->Child(), c[2]);
  for (TfrxBand* target : {static_cast<TfrxBand*>(c[6]), static_cast<TfrxBand*>(c[2])}) {
    try {
      (target == c[2] ? c[2] : c[6])->SetChild(target == c[2] ? c[2] : c[6]);
      ADD_FAILURE() << "self link accepted";
    } catch (const EReportError& e) {
      EXPECT_STREQ(e.what(), "Circular child reference is not allowed");
    }
  }
  try {
    // Linking 2 back to 6 would close the chain into a ring, so it throws and band 2 keeps no
    // child.
    c[2]->SetChild(c[6]);
    ADD_FAILURE() << "circle accepted";
  } catch (const EReportError& e) {
    EXPECT_STREQ(e.what(), "Circular child reference is not allowed");
  }
  EXPECT_EQ(c[2]->Child(), nullptr);
  // Clearing a link with nullptr is accepted.
  c[2]->SetChild(nullptr);
}

TEST(Bands, FillTypeReplacesTheFillOnlyWhenItChanges) {
  TfrxChild b;
  b.FillHolder.Brush()->BackColor = 0x00FF00;
  // Setting the type the fill already has keeps the existing brush and its colour.
  b.FillHolder.SetFillType(ftBrush);
  EXPECT_EQ(b.FillHolder.Brush()->BackColor, 0x00FF00u);
  // FillType takes a name or a number; a new type brings a new fill, whose gradient start colour
  // is white.
  SetPropValue(objRef(&b), "FillType", Variant("ftGradient"));
  EXPECT_EQ(b.FillHolder.FillType(), ftGradient);
  EXPECT_EQ(GetPropValue(objRef(&b), "Fill.StartColor").toInt(), int(clWhite));
  SetPropValue(objRef(&b), "FillType", Variant(int(ftGlass)));
  EXPECT_NE(dynamic_cast<TfrxGlassFill*>(&b.FillHolder.Fill()), nullptr);
}

TEST(Bands, BackgroundBoxOnlyForAColouredFill) {
  TfrxChild plain;
  // No background box is made for a fill without a colour, nor for a null band even with one.
  plain.CreateFillMemo();
  EXPECT_TRUE(plain.Objects().empty());

  TfrxNullBand null;
  null.FillHolder.Brush()->BackColor = 0xFF;
  null.CreateFillMemo();
  EXPECT_TRUE(null.Objects().empty());

  TfrxChild coloured;
  coloured.SetBounds(0, 0, 700, 40);
  auto* m = new TfrxMemoView;
  m->SetParent(&coloured);
  coloured.FillHolder.Brush()->BackColor = 0xFF;
  coloured.FillGap.Gap = {1, 2, 3, 4};  // top, left, bottom, right
  coloured.CreateFillMemo();
  // The box goes first in the band's list, ahead of the memo that was already there.
  ASSERT_EQ(coloured.Objects().size(), 2u);
  auto* box = dynamic_cast<TfrxMemoView*>(coloured.Objects().front());
  ASSERT_NE(box, nullptr);
  EXPECT_NE(box, m);
  EXPECT_EQ(box->Color(), 0xFFu);
  // The box starts at the second gap value on the left and the first on top; its height is 40 less
  // the fourth value and its width 700 less the third.
  EXPECT_DOUBLE_EQ(box->Left(), 2);
  EXPECT_DOUBLE_EQ(box->Top(), 1);
  EXPECT_DOUBLE_EQ(box->Height(), 40 - 4);
  EXPECT_DOUBLE_EQ(box->Width(), 700 - 3);
  // Rebuilt, not repeated, on the next output.
  coloured.CreateFillMemo();
  EXPECT_EQ(coloured.Objects().size(), 2u);
}

TEST(Bands, DataBandColumnsAndRowCount) {
  TfrxMasterData b;
  b.Columns = 3;
  b.ColumnWidth = 100;
  b.ColumnGap = 10;
  b.MaxY = 50;
  struct Case {
    int n, column;
    double left;
  };
  // Columns count from 1: setting column n puts the band at (n - 1) times 110, width plus gap, and
  // 4, past the three columns, goes back to column 1 at left 0.
  for (Case c : {Case{2, 2, 110}, Case{3, 3, 220}, Case{4, 1, 0}}) {
    b.SetCurColumn(c.n);
    EXPECT_EQ(b.CurColumn, c.column);
    EXPECT_DOUBLE_EQ(b.Left(), c.left);
  }
  // After the column changes MaxY is 0, though it started at 50.
  EXPECT_EQ(b.MaxY, 0);
  // SetRowCount turns the band's own virtual data set into a counted range of that many records.
  b.SetRowCount(5);
  EXPECT_EQ(b.VirtualDataSet().RangeEnd, reCount);
  EXPECT_EQ(b.VirtualDataSet().RangeEndCount, 5);
}

}  // namespace
}  // namespace fr
