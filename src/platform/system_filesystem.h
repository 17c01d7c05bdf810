#pragma once

#include "core/filesystem.h"

namespace rv2 {

// The operating system's file services behind the core's seam.
FileSystem& systemFileSystem();

}  // namespace rv2
