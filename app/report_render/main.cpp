#include <iostream>
#include <string>
#include <vector>

#include "app/report_render/render_run.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return fr::ReportRenderMain(args, std::cout, std::cerr);
}
