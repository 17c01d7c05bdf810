#pragma once

#include <cstddef>
#include <list>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "core/text_codec.h"

// Line differences between two versions of a file, as unified diffs show them.
namespace rv2 {

// A run of changed lines: `oldCount` lines from line `oldStart` (1-based) of
// the old text are replaced by `newCount` lines from `newStart` of the new.
// A side without lines starts at the line before. The lines of each side,
// with their line ends, stand one after the other in its text.
struct DiffChange {
    std::size_t oldStart = 0;
    std::size_t oldCount = 0;
    std::size_t newStart = 0;
    std::size_t newCount = 0;
    std::string_view oldText;
    std::string_view newText;
};

// How many bytes a worker takes at a time: texts of twice as many or more are
// hashed, copied and shown in parts at once.
constexpr std::size_t kDiffPieceSize = std::size_t{1} << 18;

// The changes that turn `oldText` into `newText`, in order; none when they are
// equal. Views point into the two texts.
std::vector<DiffChange> diffLines(std::string_view oldText, std::string_view newText,
                                  std::size_t pieceSize = kDiffPieceSize);

// The same for a new text given as pieces, one after the other, that may
// point into `oldText`: those runs are equal by construction, so only the
// lines around the other pieces are compared. The new lines point into the
// pieces or into `held`.
using HeldTexts = std::list<std::unique_ptr<char[]>>;
struct PieceDiff {
    std::vector<DiffChange> changes;
    HeldTexts held;
};
PieceDiff diffLines(std::string_view oldText, const std::vector<std::string_view>& newPieces,
                    std::size_t pieceSize = kDiffPieceSize);

// A unified diff of the changes, headed "--- PATH" and "+++ PATH", with three
// lines of context. Line text goes through `codec`; line ends stay as they are,
// and a last line without one is followed by "\ No newline at end of file".
// Empty when there are no changes.
std::string unifiedDiff(std::string_view path, std::string_view oldText, std::string_view newText,
                        const TextCodec& codec, std::size_t pieceSize = kDiffPieceSize);
// The same diff for a new text given as pieces, written to `out` in blocks as
// it is made, so that no copy of the whole diff is held.
void writeUnifiedDiff(std::ostream& out, std::string_view path, std::string_view oldText,
                      const std::vector<std::string_view>& newPieces, const TextCodec& codec,
                      std::size_t pieceSize = kDiffPieceSize);

}  // namespace rv2
