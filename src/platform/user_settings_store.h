#pragma once

#include <memory>

#include "core/settings_store.h"

namespace rv2 {

// The current user's settings store: the registry key on Windows, the file
// under the XDG config home elsewhere.
std::unique_ptr<SettingsStore> userSettingsStore();

}  // namespace rv2
