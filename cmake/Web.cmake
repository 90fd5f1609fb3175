# The web page's build, included by CMakeLists.txt under emscripten's toolchain (the preset
# `web`): the layers as WebAssembly, the page's host, and the page's static folder
# SMEAR_WEB_DIR (index.html, its script and style, and smear.js with the module inside, so
# that the page also runs opened straight from disk); then the portable part of the unit suite,
# run under node, and the page's own tests in real browsers.
set(SMEAR_WEB_DIR "${PROJECT_SOURCE_DIR}/build/web" CACHE PATH "The page's static folder")

# The end of the program is an exception that unwinds to main (the JavaScript-based kind: the
# WebAssembly kind and the asynchronous frame loop do not build together yet).
string(APPEND CMAKE_CXX_FLAGS " -fexceptions")
string(APPEND CMAKE_EXE_LINKER_FLAGS " -fexceptions")

if(NOT SMEAR_TESTS)
  return()
endif()
enable_testing()
include(GoogleTest)

# GoogleTest from Debian's sources, built for WebAssembly like the rest.
set(SMEAR_GOOGLETEST_SOURCE "/usr/src/googletest" CACHE PATH "GoogleTest's sources (libgtest-dev)")
set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory("${SMEAR_GOOGLETEST_SOURCE}" "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL)

# The unit tests of tests/unit (not of tests/unit/native, which need the coprocessor, the
# terminal's or the window's pieces, or the source tree): the system itself through the fake
# host, with the software arithmetic (the only one here); and the page's host.
file(GLOB test_sources CONFIGURE_DEPENDS tests/unit/*.cpp tests/web/*_test.cpp)
add_subdirectory(tests/support)
add_executable(smear_web_tests ${test_sources})
target_link_libraries(smear_web_tests PRIVATE smear_host_web smear_fake_host gtest gtest_main)
target_link_options(smear_web_tests PRIVATE -sSINGLE_FILE=1 -sENVIRONMENT=node
                    -sALLOW_MEMORY_GROWTH=1 -sTOTAL_STACK=4194304)
gtest_discover_tests(smear_web_tests DISCOVERY_TIMEOUT 120 PROPERTIES TIMEOUT 600 LABELS web)

# The flash counter that chose the page's highest calm speed (scripts/flash-count.py), on
# made-up screens.
find_program(SMEAR_SYSTEM_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH)
add_test(NAME flash_count COMMAND "${SMEAR_SYSTEM_PYTHON}"
         "${PROJECT_SOURCE_DIR}/tests/web/flash_count_test.py")

# The page in headless browsers, compared with the native program's screenshots.
set(SMEAR_NATIVE_BINARY "${PROJECT_SOURCE_DIR}/build/release/smear" CACHE FILEPATH
    "The native program, whose screenshots the page's pictures are compared with")
foreach(browser chromium firefox)
  add_test(NAME web_page_${browser}
           COMMAND bash "${PROJECT_SOURCE_DIR}/tests/web/page-test.sh" ${browser})
  set_tests_properties(web_page_${browser} PROPERTIES
    ENVIRONMENT "SMEAR_WEB_DIR=${SMEAR_WEB_DIR};SMEAR_NATIVE_BINARY=${SMEAR_NATIVE_BINARY}"
    SKIP_RETURN_CODE 77 TIMEOUT 600 RUN_SERIAL TRUE LABELS web)
endforeach()
