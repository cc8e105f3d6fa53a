// brindlewood2: the one executable. A window by default; --headless runs the same
// game with no window and no sound device on the fixed 60 Hz step.
#include <csignal>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "app/options.h"
#include "app/session.h"
#include "engine/core/log.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  bw::Options opt;
  bw::ParseResult pr = bw::ParseOptions(args, opt);
  if (!pr.ok) {
    std::fprintf(stderr, "brindlewood2: %s\n", pr.error.c_str());
    return 2;
  }
  if (opt.help) {
    std::fputs(bw::UsageText().c_str(), stdout);
    return 0;
  }
  return bw::RunSession(opt);
}
