/*
 * Maps between recording formats and their lower-case names, looking only at the text of a path.
 */
#include "host/recording/recording_format.h"

#include <cctype>

namespace host {

std::optional<RecordingFormat> formatNamedBy(const std::string& path) {
  const auto dot = path.rfind('.');
  // A slash after the last dot puts that dot in a directory's name: "out.gif/clip" has no
  // extension.
  if (dot == std::string::npos || path.find('/', dot) != std::string::npos) return std::nullopt;
  std::string extension = path.substr(dot + 1);
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (extension == "gif") return RecordingFormat::Gif;
  if (extension == "webp") return RecordingFormat::Webp;
  return std::nullopt;
}

const char* formatName(RecordingFormat format) {
  return format == RecordingFormat::Webp ? "webp" : "gif";
}

}  // namespace host
