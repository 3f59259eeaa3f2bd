#include "platform/page_painter.h"

#include <algorithm>
#include <cmath>

namespace fr {

bool AlignStroke(const TfrxReplayPath& path, const TfrxStrokeStyle& pen, const TfrxPDFMatrix& penToDevice,
                 const TfrxPDFMatrix& pageToDevice, TfrxAlignedStroke& out) {
  // The pen must be round in device space and the lines straight along the axes.
  if (std::abs(penToDevice.B) > 1e-9 || std::abs(penToDevice.C) > 1e-9) return false;
  if (std::abs(std::abs(penToDevice.A) - std::abs(penToDevice.D)) > 1e-9) return false;
  const double unit = std::abs(penToDevice.A);
  const double width = std::max(1.0, std::round(pen.Width * unit));
  if (!std::isfinite(width) || width > 64) return false;  // thick strokes show no pixel seams
  // An odd width centres on a pixel's middle, an even one on its edge.
  const bool odd = static_cast<long long>(width) % 2 == 1;
  auto snap = [odd](double c) { return odd ? std::floor(c) + 0.5 : std::round(c); };
  TfrxReplayPath aligned;
  aligned.Segments.reserve(path.Segments.size());
  double lastX = 0, lastY = 0;
  for (const auto& seg : path.Segments) {
    TfrxReplayPath::Segment s{seg.K};
    if (seg.K == TfrxReplayPath::Curve) return false;
    if (seg.K != TfrxReplayPath::Close) {
      double x = 0, y = 0;
      pageToDevice.Apply(seg.X[0], seg.Y[0], x, y);
      if (seg.K == TfrxReplayPath::Line && std::abs(x - lastX) > 1e-6 && std::abs(y - lastY) > 1e-6) return false;
      lastX = x;
      lastY = y;
      s.X[0] = snap(x);
      s.Y[0] = snap(y);
    }
    aligned.Segments.push_back(s);
  }
  out.Path = std::move(aligned);
  out.Width = width;
  out.Dash.clear();
  for (double v : pen.Dash) out.Dash.push_back(v * unit);
  out.DashPhase = pen.DashPhase * unit;
  return true;
}

}  // namespace fr
