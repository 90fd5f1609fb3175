# cmake -DPSF=font.psf -DHEIGHT=16 -DNAME=kFont8x16 -DOUT=font.cpp -P EmbedFont.cmake
# Reads a PSF1 font (magic 36 04, mode, height) of 8-pixel-wide glyphs HEIGHT rows high and
# writes its first 256 glyphs as the table NAME.
file(READ "${PSF}" hex HEX)
string(SUBSTRING "${hex}" 0 4 magic)
if(NOT magic STREQUAL "3604")
  message(FATAL_ERROR "${PSF} is not a PSF1 font")
endif()
string(SUBSTRING "${hex}" 6 2 heightByte)
math(EXPR expected "${HEIGHT}" OUTPUT_FORMAT HEXADECIMAL)
math(EXPR found "0x${heightByte}" OUTPUT_FORMAT HEXADECIMAL)
if(NOT found STREQUAL expected)
  message(FATAL_ERROR "${PSF} is not ${HEIGHT} pixels high")
endif()
math(EXPR glyphDigits "256 * ${HEIGHT} * 2")
string(SUBSTRING "${hex}" 8 ${glyphDigits} glyphs)
# Each glyph's bytes in braces of their own.
math(EXPR digitsPerGlyph "${HEIGHT} * 2")
string(REPEAT "[0-9a-f]" ${digitsPerGlyph} glyphPattern)
string(REGEX REPLACE "(${glyphPattern})" "{\\1}," body "${glyphs}")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," body "${body}")
file(WRITE "${OUT}" "// Generated from ${PSF}; do not edit.\n"
  "#include \"platform/font.h\"\n"
  "namespace platform {\n"
  "const std::uint8_t ${NAME}[256][${HEIGHT}] = {${body}};\n"
  "}\n")
