#pragma once
// Shared between the logger and the guard: the one lock around the outputs and the back-trace
// text. Not for other callers.

#include <mutex>

std::recursive_mutex& LogLock();
void AppendBackTraceText(const char* text);
