// Display formats of text boxes: numbers, date-times and Booleans as text.
#include <string>

#include "report/views.h"
#include "base/text_format.h"

namespace fr {

namespace {

// Counts UTF-8 code points by skipping continuation bytes, so a multi-byte separator counts as one
// character.
std::size_t charCount(const std::string& s) {
  std::size_t n = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

std::string formatNumeric(const Variant& value, const TfrxFormat& f) {
  double d = value.toDouble();
  const std::string& fs = f.FormatStr;
  std::string r;
  // A # or a leading 0 selects the picture formatter. A d or u conversion gets the value as a
  // 64-bit integer, and anything else gets the double.
  if (fs.find('#') != std::string::npos || (!fs.empty() && fs[0] == '0')) {
    r = FormatFloat(fs, d);
  } else if (fs.find('d') != std::string::npos || fs.find('u') != std::string::npos) {
    r = Format(fs, {Variant(static_cast<std::int64_t>(value.toInt64()))});
  } else {
    r = Format(fs, {Variant(d)});
  }
  // Both separators are swapped in one pass over the text as formatted, so a
  // new decimal separator is never mistaken for a thousands separator.
  const FormatSettings& fmt = formatSettings();
  std::string sysDec(1, fmt.DecimalSeparator);
  // The last system decimal separator splits the integer part from the fraction; only the integer
  // part is scanned for thousands separators.
  auto decPos = r.rfind(sysDec);
  // A replacement applies only when it is one character that differs from the system one. With
  // system "." and ",", and the format's "," and " ", a formatted "1,234.50" becomes "1 234,50".
  bool newDec = charCount(f.DecimalSeparator) == 1 && f.DecimalSeparator != sysDec;
  bool newThousand = charCount(f.ThousandSeparator) == 1 && f.ThousandSeparator != fmt.ThousandSeparator &&
                     !fmt.ThousandSeparator.empty();
  std::string out;
  std::size_t end = decPos == std::string::npos ? r.size() : decPos;
  std::size_t pos = 0;
  while (pos < end) {
    if (newThousand && r.compare(pos, fmt.ThousandSeparator.size(), fmt.ThousandSeparator) == 0 &&
        pos + fmt.ThousandSeparator.size() <= end) {
      out += f.ThousandSeparator;
      pos += fmt.ThousandSeparator.size();
    } else {
      out += r[pos++];
    }
  }
  if (decPos != std::string::npos) {
    out += newDec ? f.DecimalSeparator : sysDec;
    out.append(r, decPos + sysDec.size(), std::string::npos);
  }
  r = std::move(out);
  return r;
}

std::string plainText(const Variant& v) {
  try {
    return v.toString();
  } catch (const std::exception&) {
    return {};
  }
}

}  // namespace

std::string TfrxCustomMemoView::FormatData(const Variant& value, const TfrxFormat* format) {
  // Null prints as empty text whatever the format.
  if (value.isNull()) return {};
  const TfrxFormat& f = format ? *format : DisplayFormat();
  try {
    switch (f.Kind) {
      case fkNumeric: return formatNumeric(value, f);
      case fkDateTime: return FormatDateTime(f.FormatStr, value.toDouble());
      case fkBoolean: {
        // A Boolean format is "yes,no": "Yes,No" prints Yes for true and No for anything else,
        // including values that cannot be compared. Without a comma, false prints empty.
        auto comma = f.FormatStr.find(',');
        std::string yes = comma == std::string::npos ? f.FormatStr : f.FormatStr.substr(0, comma);
        std::string no = comma == std::string::npos ? std::string() : f.FormatStr.substr(comma + 1);
        bool isTrue = false;
        try {
          isTrue = varEquals(value, Variant(true));
        } catch (const std::exception&) {
          isTrue = false;
        }
        return isTrue ? yes : no;
      }
      default: return plainText(value);
    }
  } catch (const std::exception&) {
    // A value the format cannot take prints as its plain text.
    return plainText(value);
  }
}

}  // namespace fr
