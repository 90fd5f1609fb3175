# cmake -DPSF=font.psf -DOUT=font.cpp -P EmbedFont.cmake
# Reads a PSF1 font (magic 36 04, mode, height) and writes its first 256 glyphs as a table.
file(READ "${PSF}" hex HEX)
string(SUBSTRING "${hex}" 0 4 magic)
if(NOT magic STREQUAL "3604")
  message(FATAL_ERROR "${PSF} is not a PSF1 font")
endif()
string(SUBSTRING "${hex}" 6 2 height)
if(NOT height STREQUAL "10")
  message(FATAL_ERROR "${PSF} is not 16 pixels high")
endif()
string(SUBSTRING "${hex}" 8 8192 glyphs)
# Each glyph's 16 bytes in braces of their own.
string(REPEAT "[0-9a-f]" 32 glyphPattern)
string(REGEX REPLACE "(${glyphPattern})" "{\\1}," body "${glyphs}")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," body "${body}")
file(WRITE "${OUT}" "// Generated from ${PSF}; do not edit.\n"
  "#include \"platform/font.h\"\n"
  "namespace platform {\n"
  "const std::uint8_t kFont8x16[256][16] = {${body}};\n"
  "}\n")
