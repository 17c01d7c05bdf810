/*
 * Keeps settings in one file under the user's config home and reads that file afresh for each
 * value, so nothing is cached between calls. An opening call has to succeed first: it sets a flag
 * that later reads and writes check, and ending clears it. Writes go through one shared routine
 * that locks, reads, edits and replaces the file. The free functions at the end choose the config
 * home and build the store on the system's file system.
 */
#include "platform/xdg_settings_store.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

#include "core/settings_file.h"
#include "platform/system_filesystem.h"
#include "platform/user_settings_store.h"

namespace rv2 {

// Both paths stay empty without a config home, and the other methods take an empty path_ to mean
// that no key can exist. The store keeps a reference to fs, which must outlive it.
XdgSettingsStore::XdgSettingsStore(FileSystem& fs, std::string configHome) : fs_(fs) {
    if (!configHome.empty()) {
        folder_ = std::move(configHome) + "/Ravelin2";
        path_ = folder_ + "/settings.reg";
    }
}

bool XdgSettingsStore::keyExists() {
    FileBytes bytes;
    return !path_.empty() && fs_.read(path_, bytes).ok();
}

void XdgSettingsStore::openCreating() {
    open_ = false;
    if (path_.empty()) {
        return;
    }
    FileBytes bytes;
    IoStatus status = fs_.read(path_, bytes);
    // Only a missing file leads to creation; other read errors leave the key closed. Another
    // process may create the file before the lock is taken, so it is read again under the lock,
    // and the bare header is written only if it is still missing.
    if (status.notFound() && fs_.makeFolder(folder_).ok()) {
        std::unique_ptr<FileLock> held;
        status = fs_.lock(path_, held);
        if (status.ok()) {
            status = fs_.read(path_, bytes);
        }
        if (status.notFound()) {
            status = fs_.replace(path_, {kSettingsFileHeader}, NewFileMode::OwnerOnly);
        }
    }
    open_ = status.ok();
}

void XdgSettingsStore::openExisting() {
    open_ = keyExists();
}

std::optional<FileBytes> XdgSettingsStore::readOpenKey() {
    FileBytes bytes;
    if (!open_ || !fs_.read(path_, bytes).ok()) {
        return std::nullopt;
    }
    return bytes;
}

// A file that vanished while the key was open reads as holding no values.
Result<std::string> XdgSettingsStore::readText(std::string_view name) {
    const std::optional<FileBytes> bytes = readOpenKey();
    return bytes ? SettingsFile(bytes->view()).readText(name) : std::string();
}

// Unlike readText, which gives empty text, a closed key or unreadable file is an error here.
Result<std::int32_t> XdgSettingsStore::readNumber(std::string_view name) {
    const std::optional<FileBytes> bytes = readOpenKey();
    if (!bytes) {
        return Error{failedToGetData(name)};
    }
    return SettingsFile(bytes->view()).readNumber(name);
}

template <class Edit>
Status XdgSettingsStore::write(std::string_view name, Edit&& edit) {
    // The value's line is changed in the file as read under its lock.
    std::unique_ptr<FileLock> held;
    // The lock is held until return, so another writer that takes it cannot change the file
    // between the read and the replace and have its value lost.
    if (!fs_.lock(path_, held).ok()) {
        return Error{failedToSetData(name)};
    }
    const std::optional<FileBytes> bytes = readOpenKey();
    if (!bytes) {
        return Error{failedToSetData(name)};
    }
    SettingsFile file(bytes->view());
    // A failed edit returns before the replace, leaving the file on disk as it was.
    if (Status edited = edit(file); !edited) {
        return edited;
    }
    if (!fs_.replace(path_, {file.bytes()}, NewFileMode::OwnerOnly).ok()) {
        return Error{failedToSetData(name)};
    }
    return {};
}

Status XdgSettingsStore::writeText(std::string_view name, std::string_view value) {
    return write(name, [&](SettingsFile& file) { return file.writeText(name, value); });
}

Status XdgSettingsStore::writeNumber(std::string_view name, std::int32_t value) {
    return write(name, [&](SettingsFile& file) { return file.writeNumber(name, value); });
}

void XdgSettingsStore::end() {
    open_ = false;
}

std::string configHomeFrom(const char* xdgConfigHome, const char* home) {
    // A relative or empty value falls through: "conf" with home "/home/u" gives "/home/u/.config".
    if (xdgConfigHome && xdgConfigHome[0] == '/') {
        return xdgConfigHome;
    }
    if (home && home[0] == '/') {
        return std::string(home) + "/.config";
    }
    return {};
}

std::string userConfigHome() {
    std::string configHome = configHomeFrom(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
    if (configHome.empty()) {
        if (const passwd* account = ::getpwuid(::getuid())) {
            // Null skips the first choice, so the account's folder gets the same absolute path
            // test and "/.config" ending as HOME.
            configHome = configHomeFrom(nullptr, account->pw_dir);
        }
    }
    return configHome;
}

std::unique_ptr<SettingsStore> userSettingsStore() {
    return std::make_unique<XdgSettingsStore>(systemFileSystem(), userConfigHome());
}

}  // namespace rv2
