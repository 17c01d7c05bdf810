#pragma once

#include <gtest/gtest.h>

#include <filesystem>

// The real campaign list files lie in the shared folder beside the project
// (FIXTURES_DIR), not in it: a clone on its own skips the tests that read them.
#define SKIP_WITHOUT_REAL_FIXTURES()                                                    \
    if (!std::filesystem::is_directory(FIXTURES_DIR)) {                                 \
        GTEST_SKIP() << "the real campaign files are not here: " FIXTURES_DIR           \
                        " is absent (it holds the shared fixtures beside the project)"; \
    }
