# `make package` (cpack -G DEB): a Debian package of everything `cmake --install`
# puts in place. The build should use -DCMAKE_INSTALL_PREFIX=/usr.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orbiscape)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Orbiscape developers")
set(CPACK_PACKAGE_CONTACT "The Orbiscape developers <developers@orbiscape.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "live Earth wallpaper and screensaver")
set(CPACK_PACKAGE_DESCRIPTION "Orbiscape keeps the desktop background showing the Earth as the Sun
lights it at this moment: a globe among the stars in a thin glowing
atmosphere, or a flat world map, with city lights on the night side and
optionally live clouds. A tray service keeps it current on every monitor,
an options dialog previews every change, and a screensaver turns the globe
full screen.")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://orbiscape.org/")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# dpkg-shlibdeps derives the libraries from the programs; what they load at run
# time it cannot see: the GL drivers, Qt's Wayland platform, Qt's own
# translations (the dialogs' standard buttons in the user's language), the
# labels' font (fontconfig finds it) and the time-zone database.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libegl-mesa0, libgl1-mesa-dri, qt6-wayland, qt6-translations-l10n, fonts-dejavu-core, tzdata")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "xscreensaver")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Without a Japanese font the dialog in Japanese draws empty boxes.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk | fonts-japanese-gothic")
include(CPack)
