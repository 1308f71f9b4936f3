#pragma once
// A game file of the file manager as a movie's byte source (platform/Media.h's cMediaSource):
// the movie layer lies below the file manager, so the file side of the adapter lives here.

#include "platform/Media.h"

#include <memory>

class cFile;

// A game file of the file manager (taken over: deleted with the source); null for no file.
std::unique_ptr<cMediaSource> OpenMediaGameFile(cFile* file);
