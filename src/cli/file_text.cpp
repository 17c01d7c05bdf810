/*
 * Reads a whole file and detects its encoding from the bytes, giving an Error when either step
 * rules the file out.
 */
#include "cli/file_text.h"

#include "core/project_file.h"

namespace rv2::cli {

Result<FileText> readFileText(FileSystem& fs, const std::string& path, MissingFile missing) {
    FileText file;
    const IoStatus status = fs.read(path, file.bytes);
    if (status.notFound() && missing == MissingFile::ReadsEmpty) {
        // Drops whatever the failed read left, so a missing file counts as empty.
        file.bytes.clear();
    } else if (!status.ok()) {
        return Error{cannotOpenFile(path, status.text)};
    }
    file.encoding = detectEncoding(file.bytes);
    if (file.encoding == TextEncoding::Utf16) {
        return Error{utf16Refused(path)};
    }
    return file;
}

}  // namespace rv2::cli
