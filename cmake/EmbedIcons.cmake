# cmake -DOUT=file.cpp -DICONS="SIZE=PATH|..." -P EmbedIcons.cmake: the window's icons, the
# menu entry's PNG files byte for byte, as a C++ source of the window host.
set(arrays "")
set(table "")
string(REPLACE "|" ";" icons "${ICONS}")
foreach(icon ${icons})
  string(REPLACE "=" ";" size_and_path "${icon}")
  list(GET size_and_path 0 size)
  list(GET size_and_path 1 path)
  file(READ "${path}" hex HEX)
  string(LENGTH "${hex}" digits)
  math(EXPR bytes "${digits} / 2")
  # Sixteen bytes a line.
  string(REPEAT "." 32 line)
  string(REGEX REPLACE "(${line})" "\\1\n    " bytes_text "${hex}")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes_text "${bytes_text}")
  string(APPEND arrays "const unsigned char kIcon${size}[${bytes}] = {\n    ${bytes_text}\n};\n")
  string(APPEND table "    {${size}, kIcon${size}, sizeof kIcon${size}},\n")
endforeach()
file(WRITE "${OUT}.new" "// Made at build time by cmake/EmbedIcons.cmake from the menu entry's icons.
#include \"host/window/window_icon.h\"

namespace host {
namespace {

${arrays}
const IconFile kIcons[] = {
${table}};

}  // namespace

std::span<const IconFile> iconFiles() {
  return kIcons;
}

}  // namespace host
")
# Rewritten only when changed, so that the window host is compiled again only then.
file(COPY_FILE "${OUT}.new" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.new")
