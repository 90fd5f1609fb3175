# The 8 x 16 glyphs of the PC character set come from Debian's console-data font, converted
# into a C++ table at build time so that no glyph table is typed into the repository.
set(SMEAR_FONT_FILE "/usr/share/consolefonts/default8x16.psf.gz" CACHE FILEPATH
    "PSF1 font (gzip) with the 256 glyphs of the PC character set, 8 x 16")
if(NOT EXISTS "${SMEAR_FONT_FILE}")
  message(FATAL_ERROR "The 8x16 console font ${SMEAR_FONT_FILE} is missing. "
                      "Install it with: apt-get install console-data "
                      "(or point SMEAR_FONT_FILE at another PSF1 8x16 font).")
endif()
find_program(GZIP_EXECUTABLE gzip REQUIRED)
set(SMEAR_FONT_SOURCE "${CMAKE_BINARY_DIR}/generated/font_8x16.cpp")
add_custom_command(
  OUTPUT "${SMEAR_FONT_SOURCE}"
  COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_BINARY_DIR}/generated"
  COMMAND ${GZIP_EXECUTABLE} -dc "${SMEAR_FONT_FILE}" > "${CMAKE_BINARY_DIR}/generated/font.psf"
  COMMAND ${CMAKE_COMMAND} -DPSF=${CMAKE_BINARY_DIR}/generated/font.psf
          -DOUT=${SMEAR_FONT_SOURCE} -P "${CMAKE_SOURCE_DIR}/cmake/EmbedFont.cmake"
  DEPENDS "${SMEAR_FONT_FILE}" "${CMAKE_SOURCE_DIR}/cmake/EmbedFont.cmake"
  COMMENT "Converting the 8x16 console font")
