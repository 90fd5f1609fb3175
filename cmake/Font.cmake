# The glyphs of the PC character set come from Debian's console-data fonts, converted into C++
# tables at build time so that no glyph table is typed into the repository: the 8 x 16 font of
# the graphics screen's 30 text rows, and the 8 x 8 font of its 60 rows. console-data has no
# 8 x 8 font of the default code page 437; code page 865 differs from it in three characters
# only (9Bh, 9Dh and AFh: a slashed o and O and a currency sign where 437 has cent, yen and
# the right guillemet), where 850 trades the Greek letters and many line-drawing characters
# for accented ones.
set(SMEAR_FONT_FILE "/usr/share/consolefonts/default8x16.psf.gz" CACHE FILEPATH
    "PSF1 font (gzip) with the 256 glyphs of the PC character set, 8 x 16")
set(SMEAR_FONT8X8_FILE "/usr/share/consolefonts/cp865-8x8.psf.gz" CACHE FILEPATH
    "PSF1 font (gzip) with the 256 glyphs of the PC character set, 8 x 8")
foreach(font SMEAR_FONT_FILE SMEAR_FONT8X8_FILE)
  if(NOT EXISTS "${${font}}")
    message(FATAL_ERROR "The console font ${${font}} is missing. "
                        "Install it with: apt-get install console-data "
                        "(or point ${font} at another PSF1 font of that size).")
  endif()
endforeach()
find_program(GZIP_EXECUTABLE gzip REQUIRED)

# embed_font(FILE HEIGHT NAME): the generated source of one table, in SMEAR_FONT_SOURCES.
function(embed_font file height name)
  set(psf "${CMAKE_BINARY_DIR}/generated/font_8x${height}.psf")
  set(source "${CMAKE_BINARY_DIR}/generated/font_8x${height}.cpp")
  add_custom_command(
    OUTPUT "${source}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_BINARY_DIR}/generated"
    COMMAND ${GZIP_EXECUTABLE} -dc "${file}" > "${psf}"
    COMMAND ${CMAKE_COMMAND} -DPSF=${psf} -DHEIGHT=${height} -DNAME=${name} -DOUT=${source}
            -P "${CMAKE_SOURCE_DIR}/cmake/EmbedFont.cmake"
    DEPENDS "${file}" "${CMAKE_SOURCE_DIR}/cmake/EmbedFont.cmake"
    COMMENT "Converting the 8x${height} console font")
  set(SMEAR_FONT_SOURCES ${SMEAR_FONT_SOURCES} "${source}" PARENT_SCOPE)
endfunction()

set(SMEAR_FONT_SOURCES)
embed_font("${SMEAR_FONT_FILE}" 16 kFont8x16)
embed_font("${SMEAR_FONT8X8_FILE}" 8 kFont8x8)
