#pragma once

#include <cstddef>
#include <string_view>

#include "core/ini.h"

namespace rv2 {

// forEachPart's work, through a plain function pointer.
void runParts(std::size_t parts, void (*work)(const void* context, std::size_t part),
              const void* context);

// Calls work(k) for every k below `parts`: part 0 on the calling thread, the
// others on worker threads that the process keeps for such work, started as
// a call first asks for that many; a part that no worker has taken when the
// calling thread is done with its own (workers busy with other calls, or
// none could be started) is worked on here too. Returns when every part is
// done. Where a part throws (memory running out), no part is started after
// it, and once the parts that workers run are done the call throws the
// exception on the calling thread (where parts on both throw, its own).
template <class Work>
void forEachPart(std::size_t parts, const Work& work) {
    runParts(
        parts,
        [](const void* context, std::size_t part) { (*static_cast<const Work*>(context))(part); },
        &work);
}

// Formats a long text in pieces cut at line starts, for a form of the whole
// text that is the forms of such pieces one after the other: up to eight
// pieces of about `pieceSize` bytes at once, each by a kept worker into a
// Form of its own that the next round reuses; emit(const Form&) is called
// with each piece's form in order, on the calling thread. format(piece,
// Form&) sets the form, which holds the piece's form from the round before.
template <class Form, class Format, class Emit>
void formatInParts(std::string_view text, std::size_t pieceSize, const Format& format,
                   const Emit& emit) {
    // Each form on cache lines of its own, as its piece grows it for every line.
    struct alignas(64) Slot {
        Form form;
    };
    Slot forms[ini::kMostLineParts];
    for (std::size_t at = 0; at < text.size();) {
        std::size_t cuts[ini::kMostLineParts + 1] = {at};
        std::size_t parts = 0;
        for (; parts < ini::kMostLineParts && cuts[parts] < text.size(); ++parts) {
            cuts[parts + 1] = ini::lineStartFrom(text, cuts[parts] + pieceSize);
        }
        forEachPart(parts, [&](std::size_t k) {
            format(text.substr(cuts[k], cuts[k + 1] - cuts[k]), forms[k].form);
        });
        for (std::size_t k = 0; k < parts; ++k) {
            emit(forms[k].form);
        }
        at = cuts[parts];
    }
}

}  // namespace rv2
