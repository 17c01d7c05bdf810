/*
 * Converts text between Unicode and a campaign file's encoding, passing ASCII straight through and
 * setting up the codec at the first text that needs it.
 */
#include "campaign/file_codec.h"

#include "core/encoding.h"

QString FileCodec::shown(std::string_view fileText) {
    if (rv2::isAscii(fileText)) {
        return QString::fromLatin1(fileText.data(), static_cast<qsizetype>(fileText.size()));
    }
    return QString::fromStdString(codec().shown(fileText));
}

rv2::Result<std::string> FileCodec::stored(const QString& text, std::string_view what) {
    std::string utf8 = text.toStdString();
    if (rv2::isAscii(utf8)) {
        return utf8;
    }
    return codec().stored(utf8, what);
}

const rv2::TextCodec& FileCodec::codec() {
    if (!codec_) {
        rv2::FileBytes bytes;
        const bool read = fileSystem_.read(path_, bytes).ok();
        // Kept for the life of this object, so later texts use the same encoding even if the file
        // changes meanwhile.
        codec_.emplace(read ? rv2::detectEncoding(bytes.view()) : rv2::TextEncoding::Windows1252);
    }
    return *codec_;
}
