#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace rv2 {

// The bytes of a file as one read gave them, in a buffer shared by every
// view taken from it and never copied.
class FileBytes {
public:
    // What holds bytes that are the file's own pages rather than a copy: it
    // tells afterwards whether another program changed the file under them.
    class Watch {
    public:
        virtual ~Watch() = default;
        virtual bool changed() const = 0;
        // The reader is done with these bytes of the file for now (see letGo).
        virtual void letGo(std::string_view part) const = 0;
    };

    FileBytes() = default;
    // `ascii`: the reader found every byte below 0x80 as it read them.
    FileBytes(std::string_view bytes, std::shared_ptr<const void> owner, bool ascii = false)
        : bytes_(bytes), owner_(std::move(owner)), ascii_(ascii) {}
    // The file's own pages, which `watch` holds.
    static FileBytes watched(std::string_view bytes, std::shared_ptr<const Watch> watch,
                             bool ascii) {
        FileBytes watched(bytes, watch, ascii);
        watched.watch_ = watch.get();
        return watched;
    }
    // Bytes that a string holds, taken over without a copy.
    static FileBytes holding(std::string bytes) {
        auto owned = std::make_shared<const std::string>(std::move(bytes));
        return {*owned, owned};
    }

    std::string_view view() const { return bytes_; }
    // Whether every byte is known to be ASCII; false also where the reader did not look.
    bool knownAscii() const { return ascii_; }
    // Whether another program cut or rewrote the file while these bytes were
    // its own pages, so that they may hold zeros or a mix of old and new
    // text. Asked once the work on them is done; bytes copied never change.
    bool changed() const { return watch_ != nullptr && watch_->changed(); }
    // Hints that the reader is done with `part`, a view into these bytes,
    // for now: where they are the file's own pages, the whole pages inside it
    // stop counting as the process's memory, and a later look brings them
    // back from the file. A copy keeps its bytes.
    void letGo(std::string_view part) const {
        if (watch_ != nullptr) {
            watch_->letGo(part);
        }
    }
    // Whether these are the file's own pages, which changed() asks about.
    bool watched() const { return watch_ != nullptr; }

private:
    std::string_view bytes_;
    const Watch* watch_ = nullptr;  // held by owner_
    std::shared_ptr<const void> owner_;
    bool ascii_ = false;
};

}  // namespace rv2
