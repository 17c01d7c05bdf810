#pragma once

#include <cstddef>

namespace rv2 {

// forEachPart's work, through a plain function pointer.
void runParts(std::size_t parts, void (*work)(const void* context, std::size_t part),
              const void* context);

// Calls work(k) for every k below `parts`: part 0 on the calling thread, the
// others on worker threads that the process keeps for such work, started as
// a call first asks for that many; a part that no worker has taken when the
// calling thread is done with its own (workers busy with other calls, or
// none could be started) is worked on here too. Returns when every part is
// done. Where a part on the calling thread throws, no part is started after
// it, and the call returns once the workers' parts are done; a part that
// throws on a worker ends the process, as in any thread of its own.
template <class Work>
void forEachPart(std::size_t parts, const Work& work) {
    runParts(
        parts,
        [](const void* context, std::size_t part) { (*static_cast<const Work*>(context))(part); },
        &work);
}

}  // namespace rv2
