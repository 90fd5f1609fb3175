# The Debian package, from the install rules: `bash scripts/package.sh` makes it. Its run-time
# dependencies are what dpkg-shlibdeps finds the binary linked against.
set(SMEAR_PACKAGE_MAINTAINER "smear developers <smear@smear.invalid>" CACHE STRING
    "The Debian package's maintainer: a name and an address")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME smear)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "DOS-era graphics toy that smears blobs of colour across a VGA screen")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Frame after frame, smear paints a filled blob of random colour and size
at a point that wanders along a slowly changing curve, and drags a block
of the picture along it, until a key is pressed. The PC it was written
for is emulated inside the program, down to the 80-bit arithmetic of its
coprocessor, so every run paints the same picture, bit for bit.
.
It runs in a window, without one for scripts and tests, or as a hack of
the X screen saver.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${SMEAR_PACKAGE_MAINTAINER}")
# Not games: Debian keeps those in /usr/games, and this one is in /usr/bin with the other X
# programs and the screen saver's hacks.
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# On Wayland the window's title bar and borders are drawn by libdecor's plugin; without it
# the window has none.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS libdecor-0-plugin-1-cairo)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS xscreensaver)
# Stripped as Debian strips (see the install rules).
set(CPACK_STRIP_FILES ON)
# The control files with the permissions Debian gives them.
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
