# What `cmake --install` puts on the system, and so what the Debian package holds: the binary,
# its manual page, its completions for bash, zsh and fish, the desktop's menu entry with icons
# made from the program's own picture, the AppStream metadata, and the program as a hack of the
# X screen saver.
include(GNUInstallDirs)

set(SMEAR_APP_ID "org.example.smear" CACHE STRING
    "The AppStream id of the program: a reverse domain name the project owns")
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
# 256 pixels at full size and scaled down for the rest.
set(SMEAR_ICON_SIZES 16 24 32 48 64 128 256)
add_custom_command(OUTPUT ${data}/icon-picture.png
  # The console's input and a stream's output: neither a build's standard input nor a NO87
  # echo changes the picture.
  COMMAND smear --headless --frames 5000 --stdin console --stdout stream
          --screenshot ${data}/icon-picture.png
  DEPENDS smear
  VERBATIM)
set(icons "")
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
  install(FILES ${folder}/smear.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
# Each shell's completions, where the shell looks for them below the prefix.
set(completions ${data}/completions)
add_custom_command(OUTPUT ${completions}/smear ${completions}/_smear ${completions}/smear.fish
  COMMAND ${CMAKE_COMMAND} -E make_directory ${completions}
  COMMAND smear_options_documents bash ${completions}/smear
  COMMAND smear_options_documents zsh ${completions}/_smear
  COMMAND smear_options_documents fish ${completions}/smear.fish
  DEPENDS smear_options_documents
  VERBATIM)
add_custom_target(smear_data ALL DEPENDS ${icons} ${data}/smear.6.gz ${completions}/smear
                  ${completions}/_smear ${completions}/smear.fish)

configure_file(data/smear.metainfo.xml.in ${data}/${SMEAR_APP_ID}.metainfo.xml @ONLY)

# The screen saver runs the hack by its name from its own folder: a link to the one binary.
cmake_path(ABSOLUTE_PATH SMEAR_XSCREENSAVER_HACKDIR BASE_DIRECTORY ${CMAKE_INSTALL_PREFIX}
           OUTPUT_VARIABLE hackdir)
file(RELATIVE_PATH binary ${hackdir} ${CMAKE_INSTALL_FULL_BINDIR}/smear)
file(MAKE_DIRECTORY ${data}/xscreensaver-hack)
file(CREATE_LINK ${binary} ${data}/xscreensaver-hack/smear SYMBOLIC)

install(TARGETS smear RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${data}/smear.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${completions}/smear DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
install(FILES ${completions}/_smear DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)
install(FILES ${completions}/smear.fish DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d)
install(FILES data/smear.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${data}/${SMEAR_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES data/xscreensaver/smear.xml DESTINATION ${SMEAR_XSCREENSAVER_CONFIGDIR})
install(FILES ${data}/xscreensaver-hack/smear DESTINATION ${SMEAR_XSCREENSAVER_HACKDIR})
