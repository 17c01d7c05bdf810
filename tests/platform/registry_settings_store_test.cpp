#include "platform/registry_settings_store.h"

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <limits>
#include <string>

#include "core/settings_store.h"

namespace rv2 {
namespace {

const std::string kKey(kSettingsKeyPath);

// Works on the real settings key of the user running the tests, so it runs
// only where that key does not exist yet (a fresh wine prefix), and removes it.
class RegistrySettingsStoreTest : public testing::Test {
protected:
    void SetUp() override {
        if (store.keyExists()) {
            GTEST_SKIP() << "HKEY_CURRENT_USER\\" << kKey << " exists; its settings are kept";
        }
        created = true;
    }
    void TearDown() override {
        store.end();
        if (created) {
            ::RegDeleteTreeA(HKEY_CURRENT_USER, kKey.c_str());
        }
    }

    RegistrySettingsStore store;
    bool created = false;
};

TEST_F(RegistrySettingsStoreTest, ValuesReadBackAsWritten) {
    store.openCreating();
    EXPECT_TRUE(store.keyExists());
    // Text is UTF-8 here and in the ANSI code page in the registry.
    for (const std::string text : {"", "C:\\Westwood\\Sun\\SUN.EXE", "Caf\xC3\xA9 \"quoted\""}) {
        SCOPED_TRACE(text);
        ASSERT_TRUE(store.writeText(kGamePathValue, text));
        const auto read = store.readText(kGamePathValue);
        ASSERT_TRUE(read);
        EXPECT_EQ(*read, text);
    }
    for (const std::int32_t number : {0, 5, -1, std::numeric_limits<std::int32_t>::min(),
                                      std::numeric_limits<std::int32_t>::max()}) {
        SCOPED_TRACE(number);
        ASSERT_TRUE(store.writeNumber(kAutosaveValue, number));
        const auto read = store.readNumber(kAutosaveValue);
        ASSERT_TRUE(read);
        EXPECT_EQ(*read, number);
    }
    ASSERT_TRUE(store.writeFlag(kHintBarValue, true));
    EXPECT_TRUE(*store.readFlag(kHintBarValue));

    // A later use sees what an earlier one wrote.
    store.end();
    store.openExisting();
    EXPECT_EQ(*store.readText(kGamePathValue), "Caf\xC3\xA9 \"quoted\"");
    EXPECT_EQ(*store.readNumber(kAutosaveValue), std::numeric_limits<std::int32_t>::max());
    if (::GetACP() == 1252) {
        char stored[32] = {};
        DWORD size = sizeof stored;
        ASSERT_EQ(::RegGetValueA(HKEY_CURRENT_USER, kKey.c_str(), "TSExe", RRF_RT_REG_SZ, nullptr,
                                 stored, &size),
                  ERROR_SUCCESS);
        EXPECT_EQ(std::string(stored), "Caf\xE9 \"quoted\"");
        // A character the code page lacks cannot be stored.
        EXPECT_EQ(store.writeText(kLanguageValue, "\xC5\x81").message(),
                  failedToSetData(kLanguageValue));
    }
}

TEST_F(RegistrySettingsStoreTest, MissingAndMistypedValuesAreReported) {
    store.openCreating();
    ASSERT_TRUE(store.writeNumber(kAutosaveValue, 5));
    EXPECT_EQ(*store.readText(kGamePathValue), "");
    EXPECT_EQ(store.readNumber(kShortcutBarValue).message(), failedToGetData(kShortcutBarValue));
    EXPECT_EQ(store.readText(kAutosaveValue).message(), invalidDataType(kAutosaveValue));

    // Text where a number belongs: up to 4 bytes (with its NUL) is of the wrong type,
    // longer is more than a number can hold.
    ASSERT_TRUE(store.writeText(kLanguageValue, "EN"));
    EXPECT_EQ(store.readNumber(kLanguageValue).message(), invalidDataType(kLanguageValue));
    ASSERT_TRUE(store.writeText(kLanguageValue, "English"));
    EXPECT_EQ(store.readNumber(kLanguageValue).message(), failedToGetData(kLanguageValue));
}

TEST_F(RegistrySettingsStoreTest, WithoutAnOpenKeyReadsAreEmptyAndWritesFail) {
    store.openExisting();
    EXPECT_FALSE(store.keyExists());
    EXPECT_EQ(*store.readText(kGamePathValue), "");
    EXPECT_EQ(store.readNumber(kAutosaveValue).message(), failedToGetData(kAutosaveValue));
    EXPECT_EQ(store.writeText(kGamePathValue, "x").message(), failedToSetData(kGamePathValue));
    EXPECT_EQ(store.writeNumber(kAutosaveValue, 1).message(), failedToSetData(kAutosaveValue));
    EXPECT_FALSE(store.keyExists());
}

}  // namespace
}  // namespace rv2
