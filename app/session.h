// Runs the game for the given options: start-up, the frame loop, quit.
#pragma once
#include "app/options.h"

namespace bw {
// Returns the process exit status (0 ok, 2 bad input, 1 failure).
int RunSession(const Options& opt);
}
