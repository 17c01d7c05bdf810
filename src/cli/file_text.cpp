#include "file_text.h"

namespace rv2::cli {

Result<FileText> readFileText(FileSystem& fs, const std::string& path, MissingFile missing) {
    FileText file;
    const IoStatus status = fs.read(path, file.bytes);
    if (status.notFound() && missing == MissingFile::ReadsEmpty) {
        file.bytes.clear();
    } else if (!status.ok()) {
        return Error{"Cannot open file \"" + path + "\". " + status.text};
    }
    file.encoding = detectEncoding(file.bytes);
    if (file.encoding == TextEncoding::Utf16) {
        return Error{"\"" + path +
                     "\" is UTF-16 text, which ravelin2-cli cannot read or edit. Save it as "
                     "UTF-8 or Windows-1252 first."};
    }
    return file;
}

}  // namespace rv2::cli
