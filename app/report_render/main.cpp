#include <iostream>
#include <string>
#include <vector>

#include "app/report_render/render_run.h"
#include "platform/temp_file.h"

int main(int argc, char** argv) {
  // An interrupted run leaves no temporary file behind.
  fr::InstallSignalCleanup();
  std::vector<std::string> args(argv + 1, argv + argc);
  return fr::ReportRenderMain(args, std::cout, std::cerr);
}
