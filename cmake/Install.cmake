# What `cmake --install` puts on the system, and so what the Debian package holds: the binary,
# its manual page, its completions for bash, zsh and fish, the desktop's menu entry with icons
# made from the program's own picture, the AppStream metadata, the program as a hack of the X
# screen saver, and its licence and changelog where Debian keeps them.
include(GNUInstallDirs)

# The program's id on the desktop: its AppStream id, the name of its menu entry, and on
# Wayland the id its window gives. A reverse domain name of the project's home.
set(SMEAR_APP_ID "io.github.smear_developers.smear")
# Where Debian's X screen saver looks: relative paths are below the install prefix.
set(SMEAR_XSCREENSAVER_HACKDIR "${CMAKE_INSTALL_LIBEXECDIR}/xscreensaver" CACHE STRING
    "The folder in which the X screen saver looks for its hacks")
set(SMEAR_XSCREENSAVER_CONFIGDIR "${CMAKE_INSTALL_DATADIR}/xscreensaver/config" CACHE STRING
    "The folder from which the X screen saver reads its hacks' settings")

find_program(SMEAR_GZIP gzip REQUIRED)
find_program(SMEAR_IMAGEMAGICK NAMES convert magick)
if(NOT SMEAR_IMAGEMAGICK)
  message(FATAL_ERROR "ImageMagick makes the icons; install it (bash scripts/install-dependencies.sh)")
endif()

set(data ${CMAKE_CURRENT_BINARY_DIR}/data)

# The manual page's OPTIONS and KEYS, and the shells' completions, are written from the options
# table (src/host/run/options_table.cpp) by a program of the build linked with it.
add_executable(smear_options_documents cmake/options_documents.cpp)
target_link_libraries(smear_options_documents PRIVATE smear_host_run)

# The manual page, compressed as Debian keeps them; no time stamp in it, so that two builds
# give the same bytes.
add_custom_command(OUTPUT ${data}/smear.6
  COMMAND smear_options_documents manual ${PROJECT_SOURCE_DIR}/data/smear.6.in
          ${PROJECT_VERSION} ${data}/smear.6
  DEPENDS smear_options_documents data/smear.6.in
  VERBATIM)
add_custom_command(OUTPUT ${data}/smear.6.gz
  COMMAND ${SMEAR_GZIP} -9 -n -k -f smear.6
  WORKING_DIRECTORY ${data}
  DEPENDS ${data}/smear.6
  VERBATIM)

# The icons: a square of the picture after 5,000 frames, where the blobs are large and many,
# 256 pixels at full size and scaled down for the rest. The window shows them too, so where
# there is one they are painted by the program without it.
set(SMEAR_ICON_SIZES 16 24 32 48 64 128 256)
set(painter smear)
if(TARGET smear_without_window)
  set(painter smear_without_window)
endif()
add_custom_command(OUTPUT ${data}/icon-picture.png
  # The console's input and a stream's output: neither a build's standard input nor a NO87
  # echo changes the picture.
  COMMAND ${painter} --headless --frames 5000 --stdin console --stdout stream
          --screenshot ${data}/icon-picture.png
  DEPENDS ${painter}
  VERBATIM)
set(icons "")
set(embedded "")
foreach(size ${SMEAR_ICON_SIZES})
  set(folder ${data}/icons/hicolor/${size}x${size}/apps)
  add_custom_command(OUTPUT ${folder}/smear.png
    COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
    COMMAND ${SMEAR_IMAGEMAGICK} ${data}/icon-picture.png -crop 256x256+180+0 +repage
            -resize ${size}x${size} -strip -define png:exclude-chunks=date,time
            PNG24:${folder}/smear.png
    DEPENDS ${data}/icon-picture.png
    VERBATIM)
  list(APPEND icons ${folder}/smear.png)
  list(APPEND embedded "${size}=${folder}/smear.png")
  install(FILES ${folder}/smear.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
# The window's icons are these files, inside the program.
if(TARGET smear_host_window)
  string(JOIN "|" embedded ${embedded})
  add_custom_command(OUTPUT ${data}/window_icons.cpp
    COMMAND ${CMAKE_COMMAND} -DOUT=${data}/window_icons.cpp "-DICONS=${embedded}"
            -P ${PROJECT_SOURCE_DIR}/cmake/EmbedIcons.cmake
    DEPENDS ${icons} ${PROJECT_SOURCE_DIR}/cmake/EmbedIcons.cmake
    VERBATIM)
  add_custom_target(smear_window_icons DEPENDS ${data}/window_icons.cpp)
  target_sources(smear_host_window PRIVATE ${data}/window_icons.cpp)
  add_dependencies(smear_host_window smear_window_icons)
  target_compile_definitions(smear_host_window PRIVATE SMEAR_APP_ID="${SMEAR_APP_ID}")
endif()
# The changelog, compressed and without a time stamp like the page.
configure_file(data/changelog ${data}/changelog COPYONLY)
add_custom_command(OUTPUT ${data}/changelog.gz
  COMMAND ${SMEAR_GZIP} -9 -n -k -f changelog
  WORKING_DIRECTORY ${data}
  DEPENDS ${data}/changelog
  VERBATIM)
# Each shell's completions, where the shell looks for them below the prefix.
set(completions ${data}/completions)
add_custom_command(OUTPUT ${completions}/smear ${completions}/_smear ${completions}/smear.fish
  COMMAND ${CMAKE_COMMAND} -E make_directory ${completions}
  COMMAND smear_options_documents bash ${completions}/smear
  COMMAND smear_options_documents zsh ${completions}/_smear
  COMMAND smear_options_documents fish ${completions}/smear.fish
  DEPENDS smear_options_documents
  VERBATIM)
add_custom_target(smear_data ALL DEPENDS ${icons} ${data}/smear.6.gz ${data}/changelog.gz
                  ${completions}/smear ${completions}/_smear ${completions}/smear.fish)

configure_file(data/smear.metainfo.xml.in ${data}/${SMEAR_APP_ID}.metainfo.xml @ONLY)

# The screen saver runs the hack by its name from its own folder: a link to the one binary.
cmake_path(ABSOLUTE_PATH SMEAR_XSCREENSAVER_HACKDIR BASE_DIRECTORY ${CMAKE_INSTALL_PREFIX}
           OUTPUT_VARIABLE hackdir)
file(RELATIVE_PATH binary ${hackdir} ${CMAKE_INSTALL_FULL_BINDIR}/smear)
file(MAKE_DIRECTORY ${data}/xscreensaver-hack)
file(CREATE_LINK ${binary} ${data}/xscreensaver-hack/smear SYMBOLIC)

install(TARGETS smear RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# A stripped install (`cmake --install --strip`, the package) also loses what Debian's own
# packages lose: the compiler's notes, which no one needs at run time.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
                            --strip-unneeded \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin/smear\"
                    COMMAND_ERROR_IS_FATAL ANY)
  endif()")
install(FILES ${data}/smear.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${completions}/smear DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
install(FILES ${completions}/_smear DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)
install(FILES ${completions}/smear.fish DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d)
install(FILES data/smear.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications
        RENAME ${SMEAR_APP_ID}.desktop)
install(FILES ${data}/${SMEAR_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES data/xscreensaver/smear.xml DESTINATION ${SMEAR_XSCREENSAVER_CONFIGDIR})
install(FILES ${data}/xscreensaver-hack/smear DESTINATION ${SMEAR_XSCREENSAVER_HACKDIR})
# The licence in the form Debian reads (copyright-format 1.0), and the changelog.
install(FILES data/copyright ${data}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
