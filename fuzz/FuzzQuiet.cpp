// Linked into every fuzz target: the engine's log reaches no output at all. A target runs
// millions of inputs, and a log line for each refused one filled its working folder and its
// output with gigabytes.
#include "foundation/debug/Log.h"

namespace
{
const int s_quiet = (SetLogOutputs(0), 0);
}
