#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>
#include <vector>

#include "core/ini.h"

// Names found as the engine matches them (ASCII case folded), in tables that
// hold no name and allocate nothing per name: a file may hold millions.
namespace rv2 {

// A hash under which names that match as the engine matches them are equal:
// eight bytes at a time, each ASCII upper-case letter folded to lower case.
inline std::uint32_t foldedHash(std::string_view name) {
    constexpr std::uint64_t kMix = 0x9E3779B97F4A7C15ull;
    std::uint64_t hash = name.size() * kMix;
    std::size_t at = 0;
    for (; at + 8 <= name.size(); at += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, name.data() + at, 8);
        hash = (hash ^ ini::foldWord(word)) * kMix;
        hash ^= hash >> 29;
    }
    if (at < name.size()) {
        const std::size_t rest = name.size() - at;
        std::uint64_t word = 0;
        if (std::endian::native == std::endian::little && name.size() >= 8) {
            // The same bytes from the last eight, whose first are hashed already: a load
            // of fixed size, where a copy of `rest` bytes is a call and a stall.
            std::memcpy(&word, name.data() + name.size() - 8, 8);
            word >>= 8 * (8 - rest);
        } else {
            std::memcpy(&word, name.data() + at, rest);
        }
        hash = (hash ^ ini::foldWord(word)) * kMix;
    }
    hash ^= hash >> 32;
    hash *= kMix;
    return static_cast<std::uint32_t>(hash >> 32);
}

// Positions in the caller's list of names, found by a name as the engine
// matches it. It holds each name's hash and position, never the name, so a
// file of a million sections costs at most 16 MB here and no allocation per name.
// On cache lines of its own, so that indexes side by side fill on threads of
// their own without sharing lines.
class alignas(64) NameIndex {
public:
    static constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

    // The position stored under the name; kNone after storing `position` for it.
    template <class NameAt>
    std::uint32_t findOrAdd(std::string_view name, std::uint32_t position, const NameAt& nameAt) {
        return findOrAdd(name, foldedHash(name), position, nameAt);
    }

    // The same with the name's foldedHash, where the caller has it already.
    template <class NameAt>
    std::uint32_t findOrAdd(std::string_view name, std::uint32_t hash, std::uint32_t position,
                            const NameAt& nameAt) {
        return findOrAddNamed(hash, position, nameAt, [name] { return name; });
    }

    // The same for the name that nameAt gives for `position`, which is read
    // only where a stored name has its hash: most names added are new.
    template <class NameAt>
    std::uint32_t findOrAddAt(std::uint32_t hash, std::uint32_t position, const NameAt& nameAt) {
        return findOrAddNamed(hash, position, nameAt, [&] { return nameAt(position); });
    }

    // The position stored under the name, or kNone.
    template <class NameAt>
    std::uint32_t find(std::string_view name, const NameAt& nameAt) const {
        if (slots_.empty()) {
            return kNone;
        }
        const std::uint32_t hash = foldedHash(name);
        for (std::size_t i = home(hash);; i = next(i)) {
            const Slot& slot = slots_[i];
            if (slot.position == kNone) {
                return kNone;
            }
            if (slot.hash == hash && ini::equalFolded(nameAt(slot.position), name)) {
                return slot.position;
            }
        }
    }

    void clear() {
        slots_ = {};
        used_ = 0;
    }

    // Room for `names` names in all, so that adding them moves nothing.
    void reserve(std::size_t names) {
        const std::size_t size = std::max<std::size_t>(16, names * 4 / 3 + 1);
        if (size > slots_.size()) {
            resize(size);
        }
    }

    // Asks for the first slot of the name with this foldedHash to be brought
    // into the cache, so that several look-ups can wait for memory at the same time.
    void prefetch(std::uint32_t hash) const {
#if defined(__GNUC__) || defined(__clang__)
        // Computed as a number, with no test of an empty index: GCC 12 drops
        // the prefetch behind such a test. A prefetch never faults.
        const std::uintptr_t first =
            reinterpret_cast<std::uintptr_t>(slots_.data()) + home(hash) * sizeof(Slot);
        __builtin_prefetch(reinterpret_cast<const void*>(first));
#else
        (void)hash;
#endif
    }

private:
    template <class NameAt, class Name>
    std::uint32_t findOrAddNamed(std::uint32_t hash, std::uint32_t position, const NameAt& nameAt,
                                 const Name& name) {
        if ((used_ + 1) * 4 > slots_.size() * 3) {
            grow();
        }
        for (std::size_t i = home(hash);; i = next(i)) {
            Slot& slot = slots_[i];
            if (slot.position == kNone) {
                slot = {hash, position};
                ++used_;
                return kNone;
            }
            if (slot.hash == hash && ini::equalFolded(nameAt(slot.position), name())) {
                return slot.position;
            }
        }
    }

    struct Slot {
        std::uint32_t hash = 0;
        std::uint32_t position = kNone;
    };

    // The first slot to look at: the hash scaled to the size, which need not
    // be a power of two, so that a reserved index is no larger than it must be.
    std::size_t home(std::uint32_t hash) const {
        return static_cast<std::size_t>((std::uint64_t{hash} * slots_.size()) >> 32);
    }
    std::size_t next(std::size_t slot) const {
        return slot + 1 == slots_.size() ? 0 : slot + 1;
    }

    void grow() {
        resize(std::max<std::size_t>(16, slots_.size() * 2));
    }

    void resize(std::size_t size) {
        std::vector<Slot> old(size);
        old.swap(slots_);
        for (const Slot& slot : old) {
            if (slot.position != kNone) {
                std::size_t i = home(slot.hash);
                while (slots_[i].position != kNone) {
                    i = next(i);
                }
                slots_[i] = slot;
            }
        }
    }

    std::vector<Slot> slots_;  // at most three quarters used
    std::size_t used_ = 0;
};

}  // namespace rv2
