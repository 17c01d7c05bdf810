#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <variant>

#include "core/settings_store.h"

// An in-memory settings key for window tests. Values are typed (text or number),
// the key's existence is a flag, `writesFail` makes every write fail as a key
// that can be neither opened nor created would, and every operation is recorded
// in order, e.g. "readText TSExe" or "writeNumber autosave=-3".
class FakeSettingsStore final : public rv2::SettingsStore {
public:
    using Value = std::variant<std::string, std::int32_t>;

    bool exists = false;
    bool writesFail = false;
    std::map<std::string, Value, std::less<>> values;
    QStringList operations;

    bool keyExists() override {
        record("keyExists");
        return exists;
    }
    void openCreating() override {
        record("openCreating");
        if (!writesFail) {
            exists = true;
        }
        open_ = exists;
    }
    void openExisting() override {
        record("openExisting");
        open_ = exists;
    }
    rv2::Result<std::string> readText(std::string_view name) override {
        record("readText", name);
        const auto found = values.find(name);
        if (!open_ || found == values.end()) {
            return std::string();
        }
        if (const auto* text = std::get_if<std::string>(&found->second)) {
            return *text;
        }
        return rv2::Error{rv2::invalidDataType(name)};
    }
    rv2::Result<std::int32_t> readNumber(std::string_view name) override {
        record("readNumber", name);
        const auto found = values.find(name);
        if (!open_ || found == values.end()) {
            return rv2::Error{rv2::failedToGetData(name)};
        }
        if (const auto* number = std::get_if<std::int32_t>(&found->second)) {
            return *number;
        }
        // A text takes its characters and a zero byte; more than 4 bytes do not fit.
        const auto& text = std::get<std::string>(found->second);
        return rv2::Error{text.size() + 1 > 4 ? rv2::failedToGetData(name)
                                              : rv2::invalidDataType(name)};
    }
    rv2::Status writeText(std::string_view name, std::string_view value) override {
        record("writeText", name, QString::fromStdString(std::string(value)));
        return write(name, std::string(value));
    }
    rv2::Status writeNumber(std::string_view name, std::int32_t value) override {
        record("writeNumber", name, QString::number(value));
        return write(name, value);
    }
    void end() override {
        record("end");
        open_ = false;
    }

    // The operations recorded since the last call, which then starts afresh.
    QStringList takeOperations() {
        QStringList taken = operations;
        operations.clear();
        return taken;
    }

private:
    void record(const char* operation) { operations.append(QString::fromLatin1(operation)); }
    void record(const char* operation, std::string_view name) {
        operations.append(QString::fromLatin1(operation) + ' ' +
                          QString::fromStdString(std::string(name)));
    }
    void record(const char* operation, std::string_view name, const QString& value) {
        record(operation, name);
        operations.last() += '=' + value;
    }
    rv2::Status write(std::string_view name, Value value) {
        if (!open_ || writesFail) {
            return rv2::Error{rv2::failedToSetData(name)};
        }
        values.insert_or_assign(std::string(name), std::move(value));
        return {};
    }

    bool open_ = false;
};
