#pragma once
#include <optional>
#include <string>

namespace host {

// The formats a recording is written in.
enum class RecordingFormat { Gif, Webp };

// The format a file's name says by its extension (.gif, .webp, in any case), if any.
std::optional<RecordingFormat> formatNamedBy(const std::string& path);
// "gif", "webp": the extension, and the name --record-format takes.
const char* formatName(RecordingFormat format);

}  // namespace host
