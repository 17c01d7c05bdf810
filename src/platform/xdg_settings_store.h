#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/filesystem.h"
#include "core/settings_store.h"

namespace rv2 {

// The settings key as one file, `<config home>/Ravelin2/settings.reg`: the key
// exists while the file does. Every write reads the file, changes its one
// line and replaces the file atomically (mode 0600 when new).
class XdgSettingsStore final : public SettingsStore {
public:
    // An empty config home means none is known: the key never exists and
    // cannot be created.
    XdgSettingsStore(FileSystem& fs, std::string configHome);

    // Empty when there is no config home.
    const std::string& path() const { return path_; }

    bool keyExists() override;
    void openCreating() override;
    void openExisting() override;
    Result<std::string> readText(std::string_view name) override;
    Result<std::int32_t> readNumber(std::string_view name) override;
    Status writeText(std::string_view name, std::string_view value) override;
    Status writeNumber(std::string_view name, std::int32_t value) override;
    void end() override;

private:
    // The file's bytes while the key is open and the file can be read.
    std::optional<FileBytes> readOpenKey();
    template <class Edit>
    Status write(std::string_view name, Edit&& edit);

    FileSystem& fs_;
    std::string folder_;
    std::string path_;
    bool open_ = false;
};

// $XDG_CONFIG_HOME when it is an absolute path, else $HOME/.config when HOME
// is; empty otherwise. Either argument may be null (unset).
std::string configHomeFrom(const char* xdgConfigHome, const char* home);

// The user's config home from the environment, with the home folder of the
// user's account when HOME is unusable; empty when neither is known.
std::string userConfigHome();

}  // namespace rv2
