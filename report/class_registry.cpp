// The published properties of every report class, in stored order.
#include <mutex>
#include <typeindex>
#include <unordered_map>

#include "report/appearance.h"
#include "report/bands.h"
#include "report/component.h"
#include "report/datasets.h"
#include "report/dialogs.h"
#include "report/page.h"
#include "report/properties.h"
#include "report/report.h"
#include "report/styles.h"
#include "report/views.h"

namespace fr {

namespace {

// ---------------------------------------------------------------- enumerations

const EnumInfo eRestrictions{"TfrxRestrictions", {"rfDontModify", "rfDontSize", "rfDontMove", "rfDontDelete", "rfDontEdit"}};
// Set-typed properties pair these names with bits. The 13 preview button names match the 13 bits
// of the 0x1FFF Buttons default, and the four font style names match the mask of 15 applied to a
// font's Style.
const EnumInfo eFontStyles{"TFontStyles", {"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"}};
const EnumInfo eFrameStyle{"TfrxFrameStyle", {"fsSolid", "fsDash", "fsDot", "fsDashDot", "fsDashDotDot", "fsDouble", "fsAltDot", "fsSquare"}};
const EnumInfo eFrameTypes{"TfrxFrameTypes", {"ftLeft", "ftRight", "ftTop", "ftBottom"}};
const EnumInfo eFillType{"TfrxFillType", {"ftBrush", "ftGradient", "ftGlass"}};
const EnumInfo eBrushStyle{"TBrushStyle", {"bsSolid", "bsClear", "bsHorizontal", "bsVertical", "bsFDiagonal", "bsBDiagonal", "bsCross", "bsDiagCross"}};
const EnumInfo eGradientStyle{"TfrxGradientStyle", {"gsHorizontal", "gsVertical", "gsElliptic", "gsRectangle", "gsVertCenter", "gsHorizCenter"}};
const EnumInfo eFillOrientation{"TfrxFillOrientation", {"foVertical", "foHorizontal", "foVerticalMirror", "foHorizontalMirror"}};
const EnumInfo eFormatKind{"TfrxFormatKind", {"fkText", "fkNumeric", "fkDateTime", "fkBoolean"}};
const EnumInfo eHyperlinkKind{"TfrxHyperlinkKind", {"hkURL", "hkAnchor", "hkPageNumber", "hkDetailReport", "hkDetailPage", "hkCustom"}};
const EnumInfo eAlign{"TfrxAlign", {"baNone", "baLeft", "baRight", "baCenter", "baWidth", "baBottom", "baClient"}};
const EnumInfo eShiftMode{"TfrxShiftMode", {"smDontShift", "smAlways", "smWhenOverlapped"}};
const EnumInfo eStretchMode{"TfrxStretchMode", {"smDontStretch", "smActualHeight", "smMaxHeight"}};
const EnumInfo eVisibility{"TfrxVisibilityTypes", {"vsPreview", "vsExport", "vsPrint"}};
const EnumInfo eHAlign{"TfrxHAlign", {"haLeft", "haRight", "haCenter", "haBlock"}};
const EnumInfo eVAlign{"TfrxVAlign", {"vaTop", "vaBottom", "vaCenter"}};
const EnumInfo eShapeKind{"TfrxShapeKind", {"skRectangle", "skRoundRectangle", "skEllipse", "skTriangle", "skDiamond", "skDiagonal1", "skDiagonal2"}};
const EnumInfo eCheckStyle{"TfrxCheckStyle", {"csCross", "csCheck", "csLineCross", "csPlus"}};
const EnumInfo eUncheckStyle{"TfrxUncheckStyle", {"usEmpty", "usCross", "usLineCross", "usMinus"}};
const EnumInfo eOrientation{"TPrinterOrientation", {"poPortrait", "poLandscape"}};
const EnumInfo eDuplex{"TfrxDuplexMode", {"dmNone", "dmVertical", "dmHorizontal", "dmSimplex"}};
const EnumInfo eRangeBegin{"TfrxRangeBegin", {"rbFirst", "rbCurrent"}};
const EnumInfo eRangeEnd{"TfrxRangeEnd", {"reLast", "reCurrent", "reCount"}};
const EnumInfo eSilentMode{"TfrxSilentMode", {"simMessageBoxes", "simSilent", "simReThrow"}};
const EnumInfo ePrintPages{"TfrxPrintPages", {"ppAll", "ppOdd", "ppEven"}};
const EnumInfo eZoomMode{"TfrxZoomMode", {"zmDefault", "zmWholePage", "zmPageWidth", "zmManyPages"}};
const EnumInfo ePreviewButtons{"TfrxPreviewButtons", {"pbPrint", "pbLoad", "pbSave", "pbExport", "pbZoom", "pbFind", "pbTree", "pbPageSetup", "pbRefresh", "pbTools", "pbEdit", "pbNavigator", "pbExportQuick"}};
const EnumInfo eFormBorderStyle{"TFormBorderStyle", {"bsNone", "bsSingle", "bsSizeable", "bsDialog", "bsToolWindow", "bsSizeToolWin"}};
const EnumInfo ePosition{"TPosition", {"poDesigned", "poDefault", "poDefaultPosOnly", "poDefaultSizeOnly", "poScreenCenter", "poDesktopCenter", "poMainFormCenter", "poOwnerFormCenter"}};
const EnumInfo eDMPFontStyles{"TfrxDMPFontStyles", {"fsxBold", "fsxItalic", "fsxUnderline", "fsxSuperScript", "fsxSubScript", "fsxCondensed", "fsxWide", "fsx12cpi", "fsx15cpi"}};

// ---------------------------------------------------------------- registry

struct Registry {
  // Keys are lower-cased with LowerAscii both here and in FindClass, so lookups by name ignore
  // case. Registering a name again replaces its entry.
  std::unordered_map<std::string, ClassInfo*> byName;  // lower-case
  // Keyed by the C++ type given to begin; classFor, and through it every StaticClass, looks up
  // here.
  std::unordered_map<std::type_index, ClassInfo*> byType;
  // Sole owner of every ClassInfo. The maps and all hold raw pointers, which stay valid as this
  // vector grows because each ClassInfo lives in its own heap block.
  std::vector<std::unique_ptr<ClassInfo>> owned;
  // Every class in the order begin was called, which is the order AllClasses reports.
  std::vector<const ClassInfo*> all;
  Registry();

  // Starts a class description by copying the parent's properties and binary list as they stand at
  // this moment. A parent must therefore be fully described before any child begins; anything
  // added to the parent afterwards never reaches the child. The returned ClassDef appends further
  // properties to the new entry.
  template <class T>
  ClassDef<T> begin(const char* name, const ClassInfo* parent) {
    auto ci = std::make_unique<ClassInfo>();
    ci->Name = name;
    ci->Parent = parent;
    if (parent) {
      ci->Props = parent->Props;
      ci->Binary = parent->Binary;
    }
    ClassInfo* raw = ci.get();
    owned.push_back(std::move(ci));
    byName[LowerAscii(name)] = raw;
    // A type passed to begin twice keeps only the later entry in the maps, while both entries stay
    // in owned and all.
    byType[std::type_index(typeid(T))] = raw;
    all.push_back(raw);
    return ClassDef<T>(*raw);
  }
  // Installs a factory that returns a new T through a TfrxComponent pointer. Classes described
  // without this call get no factory, for example TfrxComponent, TfrxBand and TfrxView.
  template <class T>
  static void creatable(ClassDef<T>& d) {
    d.C.Create = []() -> TfrxComponent* { return new T; };
  }
};

// Built once, on the first call, as a function-local static, so the whole registry exists before
// any lookup returns. C++ makes concurrent first calls wait for that single construction.
Registry& registry() {
  static Registry r;
  return r;
}

// Uses at(), so asking for a type never passed to begin throws std::out_of_range rather than
// returning null.
const ClassInfo& classFor(const std::type_info& t) { return *registry().byType.at(std::type_index(t)); }

// Shorthands for fields; `T` and `d` name the class being described.
#define B(field, def) d.boolean(#field, [](const T& o) { return o.field; }, [](T& o, bool v) { o.field = v; }, def)
// Unlike ID, passes no default value to integer.
#define I(field) d.integer(#field, [](const T& o) { return int(o.field); }, [](T& o, int v) { o.field = v; })
#define ID(field, def) \
  d.integer(#field, [](const T& o) { return int(o.field); }, [](T& o, int v) { o.field = v; }, int(def))
// Reads the color as int and writes it back as uint32, so high colors round-trip. For example,
// 0x8000000F becomes -2147483633 through int(def), and std::uint32_t(-2147483633) gives 0x8000000F
// again.
#define COLOR(field, def)                                                                                         \
  d.integer(#field, [](const T& o) { return int(o.field); }, [](T& o, int v) { o.field = std::uint32_t(v); }, \
            int(def))
#define F(field) d.floating(#field, [](const T& o) { return o.field; }, [](T& o, double v) { o.field = v; })
#define S(field) d.string(#field, [](const T& o) { return o.field; }, [](T& o, const std::string& v) { o.field = v; })
#define E(field, info, def) \
  d.enumeration(#field, info, [](const T& o) { return int(o.field); }, [](T& o, int v) { o.field = v; }, def)
#define SET(field, info, def) \
  d.set(#field, info, [](const T& o) { return int(o.field); }, [](T& o, int v) { o.field = v; }, def)
// A multi-line field travels as one joined string, which SetJoined splits back when it is read.
#define LINES(field)                                                                                \
  d.strings(#field, [](const T& o) { return o.field.Joined(); }, [](T& o, const std::string& v) { \
    o.field.SetJoined(v);                                                                           \
  })
// Event handlers are stored as plain strings, so EVENT is just S.
#define EVENT(field) S(field)

// Set while TFont is described in the Registry constructor; fontRef attaches it to every font
// reference.
ClassInfo* gFontClass = nullptr;

// The reference points into the owning object, so it is valid only while that owner lives.
ObjRef fontRef(TFont& f) { return {static_cast<void*>(&f), gFontClass}; }

// Goes through the accessor methods rather than the fields, so whatever the setters do on change
// also runs while reading.
template <class T>
void geometry(ClassDef<T>& d) {
  d.floating("Left", [](const T& o) { return o.Left(); }, [](T& o, double v) { o.SetLeft(v); });
  d.floating("Top", [](const T& o) { return o.Top(); }, [](T& o, double v) { o.SetTop(v); });
  d.floating("Width", [](const T& o) { return o.Width(); }, [](T& o, double v) { o.SetWidth(v); });
  d.floating("Height", [](const T& o) { return o.Height(); }, [](T& o, double v) { o.SetHeight(v); });
}

template <class T>
void font(ClassDef<T>& d, bool withParentFont) {
  // Font is stored only when ParentFont is false, since an inherited font needs no copy of its
  // own. The second lambda calls FontChanged on the owner. Pass withParentFont as false when the
  // class publishes ParentFont itself at another position, as memoProps does after ParagraphGap.
  auto& p = d.object("Font", [](T& o) { return fontRef(o.FontRef()); }, [](T& o) { o.FontChanged(); });
  ClassDef<T>::storedIf(p, [](const T& o) { return !o.ParentFont(); });
  if (withParentFont)
    d.boolean("ParentFont", [](const T& o) { return o.ParentFont(); }, [](T& o, bool v) { o.SetParentFont(v); }, true);
}

template <class T>
void visible(ClassDef<T>& d) {
  d.boolean("Visible", [](const T& o) { return o.Visible(); }, [](T& o, bool v) { o.SetVisible(v); }, true);
}

template <class T, class H>
void fill(ClassDef<T>& d, H holder) {
  // holder maps an object to its TfrxFillHolder; the getter uses const_cast because holder takes a
  // non-const reference. FillType comes before Fill, so in stored order the fill type precedes the
  // fill's own properties.
  d.enumeration("FillType", eFillType, [holder](const T& o) { return int(holder(const_cast<T&>(o)).FillType()); },
                [holder](T& o, int v) { holder(o).SetFillType(static_cast<TfrxFillType>(v)); }, ftBrush);
  d.object("Fill", [holder](T& o) { return objRef(&holder(o).Fill()); });
}

template <class T>
void viewFrameFill(ClassDef<T>& d) {
  d.object("Frame", [](T& o) { return objRef(&o.Frame); });
  // Color and BrushStyle are not stored because they read and write through the fill holder, whose
  // content is stored as Fill. URL is not stored either.
  fill(d, [](T& o) -> TfrxFillHolder& { return o.FillHolder; });
  ClassDef<T>::notStored(d.integer("Color", [](const T& o) { return int(o.Color()); },
                                   [](T& o, int v) { o.SetColor(std::uint32_t(v)); }));
  ClassDef<T>::notStored(d.enumeration("BrushStyle", eBrushStyle, [](const T& o) { return o.FillHolder.BrushStyle(); },
                                       [](T& o, int v) { o.FillHolder.SetBrushStyle(v); }, bsSolid));
  d.integer("Cursor", [](const T& o) { return o.Cursor; }, [](T& o, int v) { o.Cursor = v; }, 0);
  d.string("TagStr", [](const T& o) { return o.TagStr; }, [](T& o, const std::string& v) { o.TagStr = v; });
  ClassDef<T>::notStored(
      d.string("URL", [](const T& o) { return o.URL(); }, [](T& o, const std::string& v) { o.SetURL(v); }));
}

// Data set references: by name for the reader, by reference after the fix-ups.
template <class T>
void dataSetLink(ClassDef<T>& d) {
  // A null component clears the link. Any other component that is not a TfrxDataSet throws
  // EReportError with its name in quotes, so a wrong reference is reported rather than silently
  // dropped.
  d.reference("DataSet", [](const T& o) { return static_cast<TfrxComponent*>(o.DataSet()); },
              [](T& o, TfrxComponent* c) {
                auto* ds = dynamic_cast<TfrxDataSet*>(c);
                if (c && !ds) throw EReportError("\"" + c->Name() + "\" is not a data set");
                o.SetDataSet(ds);
              });
  d.string("DataSetName", [](const T& o) { return o.DataSetName(); },
           [](T& o, const std::string& v) { o.SetDataSetName(v); });
}

// Each flag is its own bit, so any combination can be or-ed together. bfChild also gates
// Stretched, which has no bit of its own.
enum BandFlag : unsigned {
  bfChild = 1, bfKeepChild = 2, bfPrintChildIfInvisible = 4, bfStartNewPage = 8, bfAllowSplit = 16,
  bfOutlineText = 32, bfReprintOnNewPage = 64, bfKeepTogether = 128, bfPrintOnFirstPage = 256,
  bfPrintOnLastPage = 512, bfPrintOnTop = 1024, bfHideIfSingle = 2048,
};
// Data bands publish neither ReprintOnNewPage nor the page-position and single-record flags.
constexpr unsigned kDataBandFlags = bfChild | bfKeepChild | bfPrintChildIfInvisible | bfStartNewPage | bfAllowSplit |
                                    bfOutlineText | bfKeepTogether;

// Properties are added in the fixed order of the checks below, whatever order the flags are or-ed
// in. A class's stored order therefore never depends on how its flags are written.
template <class T>
void bandFlags(ClassDef<T>& d, unsigned f) {
  if (f & bfChild) {
    d.reference("Child", [](const T& o) { return static_cast<TfrxComponent*>(o.Child()); },
                [](T& o, TfrxComponent* c) {
                  auto* b = dynamic_cast<TfrxBand*>(c);
                  if (c && !b) throw EReportError("\"" + c->Name() + "\" is not a band");
                  o.SetChild(b);
                });
  }
  if (f & bfKeepChild) B(KeepChild, false);
  if (f & bfPrintChildIfInvisible) B(PrintChildIfInvisible, false);
  if (f & bfChild) B(Stretched, false);
  if (f & bfStartNewPage) B(StartNewPage, false);
  if (f & bfAllowSplit) B(AllowSplit, false);
  if (f & bfOutlineText) S(OutlineText);
  if (f & bfReprintOnNewPage) B(ReprintOnNewPage, false);
  if (f & bfKeepTogether) B(KeepTogether, false);
  if (f & bfPrintOnFirstPage) B(PrintOnFirstPage, true);
  if (f & bfPrintOnLastPage) B(PrintOnLastPage, true);
  if (f & bfPrintOnTop) B(PrintOnTop, false);
  if (f & bfHideIfSingle) B(HideIfSingleDataRecord, false);
}

// Shared by all text views through TfrxCustomMemoView. Registration order is stored order, which
// the closing comment on Text relies on.
template <class T>
void memoProps(ClassDef<T>& d) {
  B(AutoWidth, false);
  B(AllowExpressions, true);
  B(AllowHTMLTags, false);
  F(CharSpacing);
  B(Clipped, true);
  S(DataField);
  dataSetLink(d);
  // A single format is stored as the DisplayFormat object, and two or more as the Formats
  // collection below; with zero formats neither is stored. Example: one format stores only
  // DisplayFormat, three store only Formats.
  auto& df = d.object("DisplayFormat", [](T& o) { return objRef(&o.DisplayFormat()); });
  ClassDef<T>::storedIf(df, [](const T& o) { return o.Formats.Count() == 1; });
  // S returns the new property, so its default can be set afterwards.
  auto& delims = S(ExpressionDelimiters);
  delims.Default = Variant(std::string("[,]"));
  d.reference("FlowTo", [](const T& o) { return static_cast<TfrxComponent*>(o.FlowTo()); },
              [](T& o, TfrxComponent* c) {
                auto* m = dynamic_cast<TfrxCustomMemoView*>(c);
                if (c && !m) throw EReportError("\"" + c->Name() + "\" is not a text object");
                o.SetFlowTo(m);
              });
  font(d, false);
  F(GapX);
  F(GapY);
  E(HAlign, eHAlign, haLeft);
  B(HideZeros, false);
  // Highlight and Highlights split the same way as DisplayFormat and Formats: one item goes into
  // the object, more than one into the collection.
  auto& hl = d.object("Highlight", [](T& o) { return objRef(&o.Highlight()); });
  ClassDef<T>::storedIf(hl, [](const T& o) { return o.Highlights.Count() == 1; });
  F(LineSpacing);
  // Memo is not stored; the text reaches the file only through Text at the end.
  ClassDef<T>::notStored(LINES(Memo));
  F(ParagraphGap);
  // Published here rather than by font() so that it lands at this position in the stored order.
  d.boolean("ParentFont", [](const T& o) { return o.ParentFont(); }, [](T& o, bool v) { o.SetParentFont(v); }, true);
  d.integer("Rotation", [](const T& o) { return o.Rotation(); }, [](T& o, int v) { o.SetRotation(v); }, 0);
  B(RTLReading, false);
  d.string("Style", [](const T& o) { return o.Style(); }, [](T& o, const std::string& v) { o.SetStyle(v); });
  B(SuppressRepeated, false);
  B(Underlines, false);
  B(UseDefaultCharset, false);
  B(WordBreak, false);
  B(WordWrap, true);
  B(Wysiwyg, true);
  E(VAlign, eVAlign, vaTop);
  B(FirstParaBreak, false);
  B(LastParaBreak, false);
  auto& fc = d.collection("Formats", [](T& o) { return &o.Formats; });
  ClassDef<T>::storedIf(fc, [](const T& o) { return o.Formats.Count() > 1; });
  auto& hc = d.collection("Highlights", [](T& o) { return &o.Highlights; });
  ClassDef<T>::storedIf(hc, [](const T& o) { return o.Highlights.Count() > 1; });
  // The text goes last, after everything that shapes it.
  d.string("Text", [](const T& o) { return o.Text(); }, [](T& o, const std::string& v) { o.SetText(v); });
}

// Classes are described parents first, because begin copies the parent's properties when it is
// called. Locals such as component, band and view carry each parent on to its children.
Registry::Registry() {
  {
    auto d = begin<TFont>("TFont", nullptr);
    using T = TFont;
    I(Charset);
    // The clBlack default is registered but HasDefault is then cleared, so this Color is treated
    // as having no default.
    COLOR(Color, clBlack).HasDefault = false;
    // Values outside -100000..100000 throw; for example, 200000 gives "Invalid value 200000 for
    // property Height". Size checks the same range.
    d.integer("Height", [](const T& o) { return o.Height(); }, [](T& o, int v) {
      if (v < -100000 || v > 100000) throw EReportError("Invalid value " + std::to_string(v) + " for property Height");
      o.SetHeight(v);
    });
    d.string("Name", [](const T& o) { return o.Name; }, [](T& o, const std::string& v) { o.Name = v; });
    // Only the low four bits, one per font style, survive: a value of 0x1F is kept as 15.
    d.set("Style", eFontStyles, [](const T& o) { return int(o.Style); }, [](T& o, int v) { o.Style = std::uint8_t(v & 15); }, 0)
        .HasDefault = false;
    ClassDef<T>::notStored(d.integer("Size", [](const T& o) { return o.Size; }, [](T& o, int v) {
      if (v < -100000 || v > 100000) throw EReportError("Invalid value " + std::to_string(v) + " for property Size");
      o.Size = v;
    }));
    // Saved for fontRef. TFont is the first class described, so the pointer is set before any
    // later class is built.
    gFontClass = &d.C;
  }
  const ClassInfo* frameLine;
  {
    auto d = begin<TfrxFrameLine>("TfrxFrameLine", nullptr);
    using T = TfrxFrameLine;
    // Each line attribute is stored only when the line has no frame or differs from its frame's
    // value. Lines that match their frame therefore add nothing to the file.
    ClassDef<T>::storedIf(I(Color), [](const T& o) { return !o.Frame() || o.Color != o.Frame()->Color(); });
    ClassDef<T>::storedIf(d.enumeration("Style", eFrameStyle, [](const T& o) { return o.Style; }, [](T& o, int v) { o.Style = v; }, fsSolid),
                          [](const T& o) { return !o.Frame() || o.Style != o.Frame()->Style(); })
        .HasDefault = false;
    ClassDef<T>::storedIf(F(Width), [](const T& o) { return !o.Frame() || o.Width != o.Frame()->Width(); });
    frameLine = &d.C;
  }
  (void)frameLine;
  {
    auto d = begin<TfrxFrame>("TfrxFrame", nullptr);
    using T = TfrxFrame;
    // Goes through accessors, so SetColor, SetStyle and SetWidth run when the frame-wide values
    // are read.
    d.integer("Color", [](const T& o) { return int(o.Color()); }, [](T& o, int v) { o.SetColor(std::uint32_t(v)); }, 0);
    B(DropShadow, false);
    COLOR(ShadowColor, clBlack);
    F(ShadowWidth);
    d.enumeration("Style", eFrameStyle, [](const T& o) { return o.Style(); }, [](T& o, int v) { o.SetStyle(v); }, fsSolid);
    // Typ is a set over the four frame sides; its default of 0 is the empty set.
    SET(Typ, eFrameTypes, 0);
    d.floating("Width", [](const T& o) { return o.Width(); }, [](T& o, double v) { o.SetWidth(v); });
    d.object("LeftLine", [](T& o) { return objRef(&o.LeftLine); });
    d.object("TopLine", [](T& o) { return objRef(&o.TopLine); });
    d.object("RightLine", [](T& o) { return objRef(&o.RightLine); });
    d.object("BottomLine", [](T& o) { return objRef(&o.BottomLine); });
  }
  {
    auto d = begin<TfrxBrushFill>("TfrxBrushFill", nullptr);
    using T = TfrxBrushFill;
    COLOR(BackColor, clNone);
    COLOR(ForeColor, clBlack);
    E(Style, eBrushStyle, bsSolid);
  }
  {
    auto d = begin<TfrxGradientFill>("TfrxGradientFill", nullptr);
    using T = TfrxGradientFill;
    COLOR(StartColor, clWhite);
    COLOR(EndColor, clBlack);
    E(GradientStyle, eGradientStyle, gsHorizontal);
  }
  {
    auto d = begin<TfrxGlassFill>("TfrxGlassFill", nullptr);
    using T = TfrxGlassFill;
    COLOR(Color, clWhite);
    F(Blend);
    B(Hatch, false);
    E(Orientation, eFillOrientation, foHorizontal);
  }
  {
    auto d = begin<TfrxFormat>("TfrxFormat", nullptr);
    using T = TfrxFormat;
    S(DecimalSeparator);
    S(FormatStr);
    E(Kind, eFormatKind, fkText);
    S(ThousandSeparator);
  }
  {
    auto d = begin<TfrxHighlight>("TfrxHighlight", nullptr);
    using T = TfrxHighlight;
    B(Active, false);
    B(ApplyFont, true);
    B(ApplyFill, true);
    B(ApplyFrame, false);
    d.object("Font", [](T& o) { return fontRef(o.Font); });
    ClassDef<T>::notStored(d.integer("Color", [](const T& o) { return int(o.Fill.Color()); },
                                     [](T& o, int v) { o.Fill.SetColor(std::uint32_t(v)); }));
    S(Condition);
    fill(d, [](T& o) -> TfrxFillHolder& { return o.Fill; });
    d.object("Frame", [](T& o) { return objRef(&o.Frame); });
    B(Visible, true);
  }
  {
    auto d = begin<TfrxHyperlink>("TfrxHyperlink", nullptr);
    using T = TfrxHyperlink;
    E(Kind, eHyperlinkKind, hkURL);
    S(DetailReport);
    S(DetailPage);
    S(Expression);
    S(ReportVariable);
    S(TabCaption);
    S(Value);
    S(ValuesSeparator).Default = Variant(std::string(";"));
  }
  {
    // Registered as TfrxFillGaps rather than under its C++ type name, so FindClass must be given
    // that name.
    auto d = begin<TfrxFillGapObject>("TfrxFillGaps", nullptr);
    using T = TfrxFillGapObject;
    // ID alone would publish the name Gap.Top; renaming each property keeps the plain side names.
    ID(Gap.Top, 0).Name = "Top";
    ID(Gap.Left, 0).Name = "Left";
    ID(Gap.Bottom, 0).Name = "Bottom";
    ID(Gap.Right, 0).Name = "Right";
  }
  {
    auto d = begin<TfrxEngineOptions>("TfrxEngineOptions", nullptr);
    using T = TfrxEngineOptions;
    B(ConvertNulls, true);
    B(DoublePass, false);
    ID(MaxMemSize, 10);
    B(PrintIfEmpty, true);
    E(NewSilentMode, eSilentMode, simMessageBoxes);
    // Only NewSilentMode is stored; the boolean SilentMode is published through its accessors but
    // not stored.
    ClassDef<T>::notStored(
        d.boolean("SilentMode", [](const T& o) { return o.SilentMode(); }, [](T& o, bool v) { o.SetSilentMode(v); }, false));
    S(TempDir);
    B(UseFileCache, false);
    B(IgnoreDevByZero, false);
    ClassDef<T>::notStored(B(DestroyForms, true));
  }
  {
    auto d = begin<TfrxReportOptions>("TfrxReportOptions", nullptr);
    using T = TfrxReportOptions;
    S(Author);
    B(Compressed, false);
    S(ConnectionName);
    F(CreateDate);
    LINES(Description);
    S(InitString);
    F(LastChange);
    S(Name);
    S(Password);
    S(VersionBuild);
    S(VersionMajor);
    S(VersionMinor);
    S(VersionRelease);
    // Picture is a binary property, not a string property, although both use std::string.
    d.binary("Picture", [](const T& o) { return o.Picture; }, [](T& o, const std::string& v) { o.Picture = v; });
  }
  {
    auto d = begin<TfrxPrintOptions>("TfrxPrintOptions", nullptr);
    using T = TfrxPrintOptions;
    ID(Copies, 1);
    B(Collate, true);
    S(PageNumbers);
    S(Printer).Default = Variant(std::string("Default"));
    I(PrintOnSheet);
    E(PrintPages, ePrintPages, ppAll);
    B(Reverse, false);
    B(ShowDialog, true);
  }
  {
    auto d = begin<TfrxPreviewOptions>("TfrxPreviewOptions", nullptr);
    using T = TfrxPreviewOptions;
    B(AllowEdit, true);
    // 0x1FFF sets all 13 bits, one per name in ePreviewButtons, so every button is on by default.
    SET(Buttons, ePreviewButtons, 0x1FFF);
    B(DoubleBuffered, true);
    B(Maximized, true);
    B(MDIChild, false);
    B(Modal, true);
    B(OutlineExpand, true);
    B(OutlineVisible, false);
    ID(OutlineWidth, 120);
    ID(PagesInCache, 50);
    B(ShowCaptions, false);
    B(ThumbnailVisible, false);
    F(Zoom);
    E(ZoomMode, eZoomMode, zmDefault);
  }
  {
    auto d = begin<TfrxDataSetItem>("TfrxDataSetItem", nullptr);
    // dataSetLink needs no local T because it is a template over the class.
    dataSetLink(d);
  }
  {
    auto d = begin<TfrxVariable>("TfrxVariable", nullptr);
    using T = TfrxVariable;
    S(Name);
    d.variant("Value", [](const T& o) { return o.Value; }, [](T& o, const Variant& v) { o.Value = v; });
    // InheritedName is published but not stored; Name and Value are stored.
    ClassDef<T>::notStored(S(InheritedName));
  }

  {
    auto d = begin<TfrxStyleItem>("TfrxStyleItem", nullptr);
    using T = TfrxStyleItem;
    S(Name);
    // Not stored; a style's color travels in its Fill.
    ClassDef<T>::notStored(d.integer("Color", [](const T& o) { return int(o.Color()); },
                                     [](T& o, int v) { o.SetColor(std::uint32_t(v)); }));
    d.object("Font", [](T& o) { return fontRef(o.Font); });
    d.object("Frame", [](T& o) { return objRef(&o.Frame); });
    fill(d, [](T& o) -> TfrxFillHolder& { return o.Fill; });
    B(ApplyFont, true);
    B(ApplyFill, true);
    B(ApplyFrame, true);
  }

  // ---------------------------------------------------------------- components
  const ClassInfo* component;
  {
    auto d = begin<TfrxComponent>("TfrxComponent", nullptr);
    using T = TfrxComponent;
    // Name is published but not stored as a property. Every component class below descends from
    // this entry.
    ClassDef<T>::notStored(
        d.string("Name", [](const T& o) { return o.Name(); }, [](T& o, const std::string& v) { o.SetName(v); }));
    ID(Tag, 0);
    component = &d.C;
  }
  const ClassInfo* reportComponent;
  {
    auto d = begin<TfrxReportComponent>("TfrxReportComponent", component);
    using T = TfrxReportComponent;
    S(Description);
    reportComponent = &d.C;
  }
  // Adds nothing of its own and gets no factory; it only serves as the parent of data sets.
  const ClassInfo* dialogComponent = &begin<TfrxDialogComponent>("TfrxDialogComponent", reportComponent).C;
  const ClassInfo* dataSet;
  {
    auto d = begin<TfrxDataSet>("TfrxDataSet", dialogComponent);
    using T = TfrxDataSet;
    B(Enabled, true);
    E(RangeBegin, eRangeBegin, rbFirst);
    E(RangeEnd, eRangeEnd, reLast);
    ID(RangeEndCount, 0);
    d.string("UserName", [](const T& o) { return o.UserName(); }, [](T& o, const std::string& v) { o.SetUserName(v); });
    dataSet = &d.C;
  }
  {
    auto d = begin<TfrxUserDataSet>("TfrxUserDataSet", dataSet);
    using T = TfrxUserDataSet;
    LINES(Fields);
    // The only data set class given a factory here.
    creatable(d);
  }

  // Pages.
  const ClassInfo* page;
  {
    // TfrxPage gets no factory; only the page kinds below can be created.
    auto d = begin<TfrxPage>("TfrxPage", component);
    font(d, false);
    visible(d);
    page = &d.C;
  }
  const ClassInfo* reportPage;
  {
    auto d = begin<TfrxReportPage>("TfrxReportPage", page);
    using T = TfrxReportPage;
    d.enumeration("Orientation", eOrientation, [](const T& o) { return o.Orientation(); },
                  [](T& o, int v) { o.SetOrientation(v); }, poPortrait);
    d.floating("PaperWidth", [](const T& o) { return o.PaperWidth(); }, [](T& o, double v) { o.SetPaperWidth(v); });
    d.floating("PaperHeight", [](const T& o) { return o.PaperHeight(); }, [](T& o, double v) { o.SetPaperHeight(v); });
    // Always stored: the paper sizes before it set the code to custom while reading.
    d.integer("PaperSize", [](const T& o) { return o.PaperSize(); }, [](T& o, int v) { o.SetPaperSize(v); });
    F(LeftMargin);
    F(RightMargin);
    F(TopMargin);
    F(BottomMargin);
    B(MirrorMargins, false);
    d.integer("Columns", [](const T& o) { return o.Columns(); }, [](T& o, int v) { o.SetColumns(v); }, 0);
    F(ColumnWidth);
    LINES(ColumnPositions);
    ID(Bin, 7);
    ID(BinOtherPages, 7);
    B(BackPictureVisible, true);
    B(BackPicturePrintable, true);
    d.integer("PageCount", [](const T& o) { return o.PageCount(); }, [](T& o, int v) { o.SetPageCount(v); }, 1);
    d.integer("Color", [](const T& o) { return int(o.Color()); }, [](T& o, int v) { o.SetColor(std::uint32_t(v)); },
              int(clNone));
    dataSetLink(d);
    E(Duplex, eDuplex, dmNone);
    d.object("Frame", [](T& o) { return objRef(&o.Frame()); });
    B(EndlessHeight, false);
    B(EndlessWidth, false);
    B(LargeDesignHeight, false);
    S(OutlineText);
    B(PrintIfEmpty, true);
    B(PrintOnPreviousPage, false);
    B(ResetPageNumbers, false);
    B(TitleBeforeHeader, true);
    LINES(HGuides);
    LINES(VGuides);
    EVENT(OnAfterPrint);
    EVENT(OnBeforePrint);
    EVENT(OnManualBuild);
    d.binary("BackPicture", [](const T& o) { return o.BackPicture(); }, [](T& o, const std::string& v) { o.SetBackPicture(v); });
    creatable(d);
    reportPage = &d.C;
  }
  {
    auto d = begin<TfrxDMPPage>("TfrxDMPPage", reportPage);
    using T = TfrxDMPPage;
    SET(FontStyle, eDMPFontStyles, 0);
    creatable(d);
  }
  {
    // A data page publishes only the page properties plus geometry.
    auto d = begin<TfrxDataPage>("TfrxDataPage", page);
    geometry(d);
    creatable(d);
  }

  {
    auto d = begin<TfrxDialogPage>("TfrxDialogPage", page);
    using T = TfrxDialogPage;
    geometry(d);
    E(BorderStyle, eFormBorderStyle, bsDialog);
    S(Caption);
    COLOR(Color, 0x8000000F);
    E(Position, ePosition, poScreenCenter);
    EVENT(OnActivate);
    EVENT(OnClick);
    EVENT(OnDeactivate);
    EVENT(OnHide);
    EVENT(OnKeyDown);
    EVENT(OnKeyPress);
    EVENT(OnKeyUp);
    EVENT(OnResize);
    EVENT(OnShow);
    creatable(d);
  }

  // Bands.
  const ClassInfo* band;
  {
    // Base of every band. It describes the shared properties once and gets no factory, so only the
    // kinds below can be created.
    auto d = begin<TfrxBand>("TfrxBand", reportComponent);
    using T = TfrxBand;
    fill(d, [](T& o) -> TfrxFillHolder& { return o.FillHolder; });
    d.object("FillGap", [](T& o) { return objRef(&o.FillGap); });
    font(d, true);
    geometry(d);
    SET(Restrictions, eRestrictions, 0);
    B(Vertical, false);
    visible(d);
    EVENT(OnAfterCalcHeight);
    EVENT(OnAfterPrint);
    EVENT(OnBeforePrint);
    band = &d.C;
  }
  // Describes a band kind from a type tag. T is taken from the std::type_identity that kind
  // produces, then the flags choose the kind's properties and a factory is added.
  auto simpleBand = [&](auto tag, const char* name, unsigned flags) {
    using T = typename decltype(tag)::type;
    auto d = begin<T>(name, band);
    bandFlags(d, flags);
    creatable(d);
  };
  // Turns a null pointer of a type into a std::type_identity tag; the pointer only carries the
  // type and is never dereferenced.
  auto kind = [](auto* p) { return std::type_identity<std::remove_pointer_t<decltype(p)>>{}; };
  simpleBand(kind((TfrxReportTitle*)nullptr), "TfrxReportTitle",
             bfChild | bfKeepChild | bfPrintChildIfInvisible | bfStartNewPage | bfAllowSplit);
  simpleBand(kind((TfrxReportSummary*)nullptr), "TfrxReportSummary",
             bfChild | bfKeepChild | bfPrintChildIfInvisible | bfStartNewPage | bfAllowSplit);
  // Page headers take only PrintOnFirstPage of the page-position flags, while page footers take
  // both PrintOnFirstPage and PrintOnLastPage.
  simpleBand(kind((TfrxPageHeader*)nullptr), "TfrxPageHeader", bfChild | bfPrintChildIfInvisible | bfPrintOnFirstPage);
  simpleBand(kind((TfrxPageFooter*)nullptr), "TfrxPageFooter", bfPrintOnFirstPage | bfPrintOnLastPage);
  simpleBand(kind((TfrxHeader*)nullptr), "TfrxHeader",
             bfChild | bfKeepChild | bfPrintChildIfInvisible | bfStartNewPage | bfAllowSplit | bfReprintOnNewPage);
  simpleBand(kind((TfrxFooter*)nullptr), "TfrxFooter", bfChild | bfKeepChild | bfPrintChildIfInvisible | bfAllowSplit);
  const ClassInfo* dataBand;
  {
    // Described once with kDataBandFlags and its data properties, and given no factory. The six
    // leaves below inherit it unchanged.
    auto d = begin<TfrxDataBand>("TfrxDataBand", band);
    using T = TfrxDataBand;
    bandFlags(d, kDataBandFlags);
    ID(Columns, 0);
    F(ColumnWidth);
    F(ColumnGap);
    dataSetLink(d);
    S(Filter);
    B(FooterAfterEach, false);
    B(KeepFooter, false);
    B(KeepHeader, false);
    B(PrintIfDetailEmpty, false);
    d.integer("RowCount", [](const T& o) { return o.RowCount(); }, [](T& o, int v) { o.SetRowCount(v); }, 0);
    EVENT(OnMasterDetail);
    dataBand = &d.C;
  }
  // A class that adds nothing to its parent but may stand in a template.
  auto leaf = [&](auto tag, const char* name, const ClassInfo* parent) {
    using T = typename decltype(tag)::type;
    auto d = begin<T>(name, parent);
    creatable(d);
  };
  leaf(kind((TfrxMasterData*)nullptr), "TfrxMasterData", dataBand);
  leaf(kind((TfrxDetailData*)nullptr), "TfrxDetailData", dataBand);
  leaf(kind((TfrxSubdetailData*)nullptr), "TfrxSubdetailData", dataBand);
  leaf(kind((TfrxDataBand4*)nullptr), "TfrxDataBand4", dataBand);
  leaf(kind((TfrxDataBand5*)nullptr), "TfrxDataBand5", dataBand);
  leaf(kind((TfrxDataBand6*)nullptr), "TfrxDataBand6", dataBand);
  {
    // Takes every flag a data band has, plus ReprintOnNewPage.
    auto d = begin<TfrxGroupHeader>("TfrxGroupHeader", band);
    using T = TfrxGroupHeader;
    bandFlags(d, bfChild | bfKeepChild | bfPrintChildIfInvisible | bfStartNewPage | bfAllowSplit | bfOutlineText |
                     bfReprintOnNewPage | bfKeepTogether);
    S(Condition);
    B(DrillDown, false);
    B(ExpandDrillDown, false);
    B(ShowFooterIfDrillDown, false);
    B(ShowChildIfDrillDown, false);
    S(DrillName);
    B(ResetPageNumbers, false);
    creatable(d);
  }
  // HideIfSingleDataRecord is published only for this kind.
  simpleBand(kind((TfrxGroupFooter*)nullptr), "TfrxGroupFooter",
             bfChild | bfKeepChild | bfPrintChildIfInvisible | bfAllowSplit | bfHideIfSingle);
  simpleBand(kind((TfrxChild*)nullptr), "TfrxChild",
             bfChild | bfKeepChild | bfPrintChildIfInvisible | bfStartNewPage | bfAllowSplit);
  simpleBand(kind((TfrxColumnHeader*)nullptr), "TfrxColumnHeader", bfChild);
  // With flags 0, the class has only the properties inherited from TfrxBand plus a factory.
  simpleBand(kind((TfrxColumnFooter*)nullptr), "TfrxColumnFooter", 0);
  // PrintOnTop is published only for overlays.
  simpleBand(kind((TfrxOverlay*)nullptr), "TfrxOverlay", bfPrintOnTop);
  simpleBand(kind((TfrxNullBand*)nullptr), "TfrxNullBand", 0);

  // Views.
  const ClassInfo* view;
  {
    auto d = begin<TfrxView>("TfrxView", reportComponent);
    using T = TfrxView;
    E(Align, eAlign, baNone);
    // Printable is published but not stored. ShiftMode defaults to smAlways rather than to the
    // first name in its table.
    ClassDef<T>::notStored(d.boolean("Printable", [](const T& o) { return o.Printable(); },
                                     [](T& o, bool v) { o.SetPrintable(v); }, true));
    E(ShiftMode, eShiftMode, smAlways);
    geometry(d);
    ID(GroupIndex, 0);
    SET(Restrictions, eRestrictions, 0);
    visible(d);
    EVENT(OnAfterData);
    EVENT(OnAfterPrint);
    EVENT(OnBeforePrint);
    EVENT(OnMouseEnter);
    EVENT(OnMouseLeave);
    EVENT(OnMouseDown);
    EVENT(OnMouseMove);
    EVENT(OnMouseUp);
    EVENT(OnPreviewClick);
    EVENT(OnPreviewDblClick);
    d.object("Hyperlink", [](T& o) { return objRef(&o.Hyperlink); });
    S(Hint);
    B(ShowHint, false);
    // All three visibility bits are set by default.
    SET(Visibility, eVisibility, vsPreview | vsExport | vsPrint);
    view = &d.C;
  }
  const ClassInfo* stretcheable;
  {
    auto d = begin<TfrxStretcheable>("TfrxStretcheable", view);
    using T = TfrxStretcheable;
    E(StretchMode, eStretchMode, smDontStretch);
    stretcheable = &d.C;
  }
  const ClassInfo* customMemo;
  {
    // Gets frame, fill and every text property; TfrxMemoView adds only a factory.
    auto d = begin<TfrxCustomMemoView>("TfrxCustomMemoView", stretcheable);
    viewFrameFill(d);
    memoProps(d);
    customMemo = &d.C;
  }
  {
    auto d = begin<TfrxMemoView>("TfrxMemoView", customMemo);
    creatable(d);
  }
  {
    auto d = begin<TfrxSysMemoView>("TfrxSysMemoView", customMemo);
    // Drops inherited properties by name after begin copied them from TfrxCustomMemoView. The list
    // includes Cursor, TagStr and URL, which came from viewFrameFill.
    d.remove({"AllowExpressions", "AllowHTMLTags", "Clipped", "DataField", "DataSet", "DataSetName",
              "ExpressionDelimiters", "FlowTo", "LineSpacing", "ParagraphGap", "Underlines", "UseDefaultCharset",
              "WordBreak", "Wysiwyg", "FirstParaBreak", "LastParaBreak", "Cursor", "TagStr", "URL"});
    creatable(d);
  }
  {
    auto d = begin<TfrxDMPMemoView>("TfrxDMPMemoView", customMemo);
    using T = TfrxDMPMemoView;
    SET(FontStyle, eDMPFontStyles, 0);
    creatable(d);
  }
  const ClassInfo* line;
  {
    // Lines publish a Frame but no fill.
    auto d = begin<TfrxLineView>("TfrxLineView", stretcheable);
    using T = TfrxLineView;
    d.object("Frame", [](T& o) { return objRef(&o.Frame); });
    B(Diagonal, false);
    B(ArrowStart, false);
    B(ArrowEnd, false);
    ID(ArrowLength, 20);
    ID(ArrowWidth, 5);
    B(ArrowSolid, false);
    creatable(d);
    line = &d.C;
  }
  {
    auto d = begin<TfrxDMPLineView>("TfrxDMPLineView", line);
    using T = TfrxDMPLineView;
    SET(FontStyle, eDMPFontStyles, 0);
    creatable(d);
  }
  {
    auto d = begin<TfrxShapeView>("TfrxShapeView", view);
    using T = TfrxShapeView;
    viewFrameFill(d);
    E(Shape, eShapeKind, skRectangle);
    ID(Curve, 0);
    creatable(d);
  }
  {
    auto d = begin<TfrxPictureView>("TfrxPictureView", view);
    using T = TfrxPictureView;
    viewFrameFill(d);
    S(DataField);
    dataSetLink(d);
    B(AutoSize, false);
    B(Center, false);
    B(KeepAspectRatio, true);
    B(Stretched, true);
    B(Transparent, false);
    COLOR(TransparentColor, clWhite);
    S(FileLink);
    ID(ImageIndex, -1);
    d.binary("Picture", [](const T& o) { return o.Picture; }, [](T& o, const std::string& v) { o.Picture = v; });
    creatable(d);
  }
  {
    auto d = begin<TfrxCheckBoxView>("TfrxCheckBoxView", view);
    using T = TfrxCheckBoxView;
    viewFrameFill(d);
    S(DataField);
    dataSetLink(d);
    B(Checked, true);
    E(CheckStyle, eCheckStyle, csCross);
    E(UncheckStyle, eUncheckStyle, usEmpty);
    COLOR(CheckColor, clBlack);
    S(Expression);
    creatable(d);
  }
  {
    auto d = begin<TfrxSubreport>("TfrxSubreport", view);
    using T = TfrxSubreport;
    // Accepts only report pages. A null component clears the link, and any other kind of component
    // throws.
    d.reference("Page", [](const T& o) { return static_cast<TfrxComponent*>(o.Page()); },
                [](T& o, TfrxComponent* c) {
                  auto* p = dynamic_cast<TfrxReportPage*>(c);
                  if (c && !p) throw EReportError("\"" + c->Name() + "\" is not a report page");
                  o.SetPage(p);
                });
    B(PrintOnParent, false);
    creatable(d);
  }
  {
    auto d = begin<TfrxDMPCommand>("TfrxDMPCommand", view);
    using T = TfrxDMPCommand;
    S(Command);
    creatable(d);
  }

  const ClassInfo* dialogControl;
  {
    // One class describes all dialog controls, so every control kind below publishes this same
    // full list whether or not it uses each property.
    auto d = begin<TfrxDialogControl>("TfrxDialogControl", reportComponent);
    using T = TfrxDialogControl;
    geometry(d);
    font(d, true);
    visible(d);
    S(Caption);
    S(Text);
    S(Hint);
    S(PasswordChar);
    COLOR(Color, 0x8000000F);
    B(Enabled, true);
    B(ShowHint, false);
    B(TabStop, true);
    B(Checked, false);
    B(AutoSize, false);
    B(WordWrap, false);
    B(ReadOnly, false);
    B(Sorted, false);
    ID(ItemIndex, -1);
    ID(ModalResult, mrNone);
    ID(MaxLength, 0);
    ID(TabOrder, -1);
    F(Date);
    F(Time);
    LINES(Items);
    LINES(Lines);
    EVENT(OnClick);
    EVENT(OnDblClick);
    EVENT(OnEnter);
    EVENT(OnExit);
    EVENT(OnChange);
    EVENT(OnKeyDown);
    EVENT(OnKeyPress);
    EVENT(OnKeyUp);
    EVENT(OnMouseDown);
    EVENT(OnMouseMove);
    EVENT(OnMouseUp);
    dialogControl = &d.C;
  }
  leaf(kind((TfrxLabelControl*)nullptr), "TfrxLabelControl", dialogControl);
  leaf(kind((TfrxEditControl*)nullptr), "TfrxEditControl", dialogControl);
  leaf(kind((TfrxMemoControl*)nullptr), "TfrxMemoControl", dialogControl);
  leaf(kind((TfrxButtonControl*)nullptr), "TfrxButtonControl", dialogControl);
  leaf(kind((TfrxCheckBoxControl*)nullptr), "TfrxCheckBoxControl", dialogControl);
  leaf(kind((TfrxRadioButtonControl*)nullptr), "TfrxRadioButtonControl", dialogControl);
  leaf(kind((TfrxListBoxControl*)nullptr), "TfrxListBoxControl", dialogControl);
  leaf(kind((TfrxComboBoxControl*)nullptr), "TfrxComboBoxControl", dialogControl);
  leaf(kind((TfrxGroupBoxControl*)nullptr), "TfrxGroupBoxControl", dialogControl);
  leaf(kind((TfrxPanelControl*)nullptr), "TfrxPanelControl", dialogControl);
  leaf(kind((TfrxDateEditControl*)nullptr), "TfrxDateEditControl", dialogControl);
  leaf(kind((TfrxCheckListBoxControl*)nullptr), "TfrxCheckListBoxControl", dialogControl);
  leaf(kind((TfrxBitBtnControl*)nullptr), "TfrxBitBtnControl", dialogControl);
  leaf(kind((TfrxSpeedButtonControl*)nullptr), "TfrxSpeedButtonControl", dialogControl);
  leaf(kind((TfrxMaskEditControl*)nullptr), "TfrxMaskEditControl", dialogControl);
  leaf(kind((TfrxImageControl*)nullptr), "TfrxImageControl", dialogControl);
  leaf(kind((TfrxBevelControl*)nullptr), "TfrxBevelControl", dialogControl);

  // The report.
  {
    auto d = begin<TfrxReport>("TfrxReport", component);
    using T = TfrxReport;
    S(Version);
    S(ParentReport);
    dataSetLink(d);
    B(DotMatrixReport, false);
    d.object("EngineOptions", [](T& o) { return objRef(&o.EngineOptions); });
    S(IniFile);
    B(OldStyleProgress, false);
    d.object("PreviewOptions", [](T& o) { return objRef(&o.PreviewOptions); });
    d.object("PrintOptions", [](T& o) { return objRef(&o.PrintOptions); });
    d.object("ReportOptions", [](T& o) { return objRef(&o.ReportOptions); });
    S(ScriptLanguage);
    LINES(ScriptText);
    B(ShowProgress, true);
    B(StoreInDFM, true);
    EVENT(OnRunDialogs);
    EVENT(OnStartReport);
    EVENT(OnStopReport);
    d.collection("Datasets", [](T& o) { return &o.DataSets; });
    d.collection("Variables", [](T& o) { return &o.Variables; });
    d.collection("Styles", [](T& o) { return &o.Styles; });
  }
  // Runs once over every class after all descriptions are complete, including the removals made
  // for TfrxSysMemoView, so each entry is reindexed in its final form.
  for (auto& ci : owned) ci->Reindex();
}

#undef B
#undef I
#undef ID
#undef COLOR
#undef F
#undef S
#undef E
#undef SET
#undef LINES
#undef EVENT

}  // namespace

// Case-insensitive because both sides go through LowerAscii. Returns null for an unknown name
// rather than throwing.
const ClassInfo* FindClass(std::string_view name) {
  auto& r = registry();
  auto it = r.byName.find(LowerAscii(name));
  return it == r.byName.end() ? nullptr : it->second;
}

// The reference stays valid for the program's life, since the registry is a static that is built
// once and never rebuilt.
const std::vector<const ClassInfo*>& AllClasses() { return registry().all; }

// StaticClass resolves the entry by typeid on its first call and caches the reference in a local
// static; classInfo returns the same entry for an object. A listed type that was never passed to
// begin throws std::out_of_range on that first call.
#define FR_DEFINE_CLASS(T)                                                  \
  const ClassInfo& T::StaticClass() {                                       \
    static const ClassInfo& info = classFor(typeid(T));                     \
    return info;                                                            \
  }                                                                         \
  const ClassInfo& T::classInfo() const { return StaticClass(); }

// Each class listed here must also be described in the Registry constructor. TFont is not listed;
// it is reached through FontClassInfo instead.
FR_DEFINE_CLASS(TfrxFrameLine)
FR_DEFINE_CLASS(TfrxFrame)
FR_DEFINE_CLASS(TfrxBrushFill)
FR_DEFINE_CLASS(TfrxGradientFill)
FR_DEFINE_CLASS(TfrxGlassFill)
FR_DEFINE_CLASS(TfrxFormat)
FR_DEFINE_CLASS(TfrxHighlight)
FR_DEFINE_CLASS(TfrxHyperlink)
FR_DEFINE_CLASS(TfrxFillGapObject)
FR_DEFINE_CLASS(TfrxEngineOptions)
FR_DEFINE_CLASS(TfrxReportOptions)
FR_DEFINE_CLASS(TfrxPrintOptions)
FR_DEFINE_CLASS(TfrxPreviewOptions)
FR_DEFINE_CLASS(TfrxDataSetItem)
FR_DEFINE_CLASS(TfrxVariable)
FR_DEFINE_CLASS(TfrxStyleItem)
FR_DEFINE_CLASS(TfrxComponent)
FR_DEFINE_CLASS(TfrxReportComponent)
FR_DEFINE_CLASS(TfrxDialogComponent)
FR_DEFINE_CLASS(TfrxDataSet)
FR_DEFINE_CLASS(TfrxUserDataSet)
FR_DEFINE_CLASS(TfrxPage)
FR_DEFINE_CLASS(TfrxReportPage)
FR_DEFINE_CLASS(TfrxDMPPage)
FR_DEFINE_CLASS(TfrxDataPage)
FR_DEFINE_CLASS(TfrxDialogPage)
FR_DEFINE_CLASS(TfrxBand)
FR_DEFINE_CLASS(TfrxReportTitle)
FR_DEFINE_CLASS(TfrxReportSummary)
FR_DEFINE_CLASS(TfrxPageHeader)
FR_DEFINE_CLASS(TfrxPageFooter)
FR_DEFINE_CLASS(TfrxHeader)
FR_DEFINE_CLASS(TfrxFooter)
FR_DEFINE_CLASS(TfrxDataBand)
FR_DEFINE_CLASS(TfrxMasterData)
FR_DEFINE_CLASS(TfrxDetailData)
FR_DEFINE_CLASS(TfrxSubdetailData)
FR_DEFINE_CLASS(TfrxDataBand4)
FR_DEFINE_CLASS(TfrxDataBand5)
FR_DEFINE_CLASS(TfrxDataBand6)
FR_DEFINE_CLASS(TfrxGroupHeader)
FR_DEFINE_CLASS(TfrxGroupFooter)
FR_DEFINE_CLASS(TfrxChild)
FR_DEFINE_CLASS(TfrxColumnHeader)
FR_DEFINE_CLASS(TfrxColumnFooter)
FR_DEFINE_CLASS(TfrxOverlay)
FR_DEFINE_CLASS(TfrxNullBand)
FR_DEFINE_CLASS(TfrxView)
FR_DEFINE_CLASS(TfrxStretcheable)
FR_DEFINE_CLASS(TfrxCustomMemoView)
FR_DEFINE_CLASS(TfrxMemoView)
FR_DEFINE_CLASS(TfrxSysMemoView)
FR_DEFINE_CLASS(TfrxDMPMemoView)
FR_DEFINE_CLASS(TfrxLineView)
FR_DEFINE_CLASS(TfrxDMPLineView)
FR_DEFINE_CLASS(TfrxShapeView)
FR_DEFINE_CLASS(TfrxPictureView)
FR_DEFINE_CLASS(TfrxCheckBoxView)
FR_DEFINE_CLASS(TfrxSubreport)
FR_DEFINE_CLASS(TfrxDMPCommand)
FR_DEFINE_CLASS(TfrxReport)
FR_DEFINE_CLASS(TfrxDialogControl)
FR_DEFINE_CLASS(TfrxLabelControl)
FR_DEFINE_CLASS(TfrxEditControl)
FR_DEFINE_CLASS(TfrxMemoControl)
FR_DEFINE_CLASS(TfrxButtonControl)
FR_DEFINE_CLASS(TfrxCheckBoxControl)
FR_DEFINE_CLASS(TfrxRadioButtonControl)
FR_DEFINE_CLASS(TfrxListBoxControl)
FR_DEFINE_CLASS(TfrxComboBoxControl)
FR_DEFINE_CLASS(TfrxGroupBoxControl)
FR_DEFINE_CLASS(TfrxPanelControl)
FR_DEFINE_CLASS(TfrxDateEditControl)
FR_DEFINE_CLASS(TfrxCheckListBoxControl)
FR_DEFINE_CLASS(TfrxBitBtnControl)
FR_DEFINE_CLASS(TfrxSpeedButtonControl)
FR_DEFINE_CLASS(TfrxMaskEditControl)
FR_DEFINE_CLASS(TfrxImageControl)
FR_DEFINE_CLASS(TfrxBevelControl)

const ClassInfo& FontClassInfo() {
  // Forces the registry to be built, since gFontClass is only set inside its constructor. Without
  // this call the pointer could still be null.
  registry();
  return *gFontClass;
}

}  // namespace fr
