# What an install puts in place beside the two programs (their own rules live in
# apps/): images, desktop and menu entries, icons, AppStream data, manuals,
# shell completions, the systemd user unit, the screensaver descriptions, and
# the licence and data credits.
set(_linux ${CMAKE_SOURCE_DIR}/resources/linux)
set(_generated ${CMAKE_BINARY_DIR}/generated)

# Images: identical files (monthly pictures dropped in as copies of one) are
# stored once, the others as relative links to it.
install(DIRECTORY ${ORBISCAPE_IMAGES_DIR}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/orbiscape/images OPTIONAL
  PATTERN ".fetch-data.stamp" EXCLUDE PATTERN "*.part" EXCLUDE)
install(CODE "
  set(_dir \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/orbiscape/images\")
  include(${CMAKE_SOURCE_DIR}/cmake/link_identical_files.cmake)
  orbiscape_link_identical_files(\"\${_dir}\")
")

# Menu entry, screensaver entry, AppStream metainfo.
install(FILES ${_linux}/orbiscape.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${_linux}/orbiscapescr.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications/screensavers)
# AppStream lists screenshots by web address only: they are named when the
# build is told where the rendered pictures are published.
set(ORBISCAPE_SCREENSHOTS_URL "" CACHE STRING "Web address (https) the AppStream screenshots are published under")
set(METAINFO_SCREENSHOTS "")
if(ORBISCAPE_SCREENSHOTS_URL)
  string(REGEX REPLACE "/+$" "" _url "${ORBISCAPE_SCREENSHOTS_URL}")
  set(METAINFO_SCREENSHOTS "
  <screenshots>
    <screenshot type=\"default\">
      <caption>The globe at nightfall over Europe and Africa</caption>
      <image type=\"source\" width=\"1280\" height=\"720\">${_url}/globe.png</image>
    </screenshot>
    <screenshot>
      <caption>The flat world map with the lights of the night side</caption>
      <image type=\"source\" width=\"1280\" height=\"720\">${_url}/map.png</image>
    </screenshot>
  </screenshots>")
endif()
configure_file(${_linux}/orbiscape.metainfo.xml ${_generated}/orbiscape.metainfo.xml @ONLY)
install(FILES ${_generated}/orbiscape.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The screenshots: real renders of one fixed instant, made from the fetched
# images (`cmake --build BUILD --target screenshots` after scripts/fetch-data.sh;
# make package does it) and installed beside the images.
set(_shots ${_generated}/screenshots)
set(_shot_time 2026-03-20T19:00:00Z)
set(_shot_env XDG_CONFIG_HOME=${_shots}/home XDG_DATA_HOME=${_shots}/home XDG_STATE_HOME=${_shots}/home)
add_custom_command(OUTPUT ${_shots}/globe.png ${_shots}/map.png
  COMMAND ${CMAKE_COMMAND} -E make_directory ${_shots}/home
  COMMAND ${CMAKE_COMMAND} -E env ${_shot_env} $<TARGET_FILE:orbiscape> render --size 1280x720 --time ${_shot_time}
          --images ${ORBISCAPE_IMAGES_DIR} --set center=10 --output ${_shots}/globe.png
  COMMAND ${CMAKE_COMMAND} -E env ${_shot_env} $<TARGET_FILE:orbiscape> render --size 1280x720 --time ${_shot_time}
          --images ${ORBISCAPE_IMAGES_DIR} --set spherical=0 --set center=10 --output ${_shots}/map.png
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${_shots}/home
  DEPENDS orbiscape orbiscape-render ${ORBISCAPE_IMAGES_DIR}/.fetch-data.stamp
  COMMENT "Rendering the AppStream screenshots" VERBATIM)
add_custom_target(screenshots DEPENDS ${_shots}/globe.png ${_shots}/map.png)
install(FILES ${_shots}/globe.png ${_shots}/map.png DESTINATION ${CMAKE_INSTALL_DATADIR}/orbiscape/screenshots OPTIONAL)
install(FILES ${_linux}/orbiscapescr.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/xscreensaver/config)

# Icons in the hicolor theme.
set(_icons ${CMAKE_SOURCE_DIR}/resources/icons)
foreach(_size 16 22 24 32 48 64 128 256)
  install(FILES ${_icons}/orbiscape-${_size}.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${_size}x${_size}/apps
          RENAME orbiscape.png)
endforeach()
install(FILES ${_icons}/orbiscape.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${_icons}/orbiscape-symbolic.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/symbolic/apps)

# Manuals and the changelog, compressed as Debian wants them (no time stamp).
# A build without the update checker documents none of it.
if(ORBISCAPE_UPDATE_CHECK)
  set(MAN_TRAY_UPDATE_ITEM "Check for update (where an update feed is named), ")
  set(MAN_UPDATE_SETTINGS "
The update checker has
.B UpdateFeedUrl
(the update feed; empty for the one the build names, if any: without either there is
no update check and no menu item for it; the item appears as soon as it is set) and
.B CheckForUpdates
(true to look for a new version once a day, false never).")
  set(MAN_UPDATE_STATE " and update check")
else()
  set(MAN_TRAY_UPDATE_ITEM "")
  set(MAN_UPDATE_SETTINGS "")
  set(MAN_UPDATE_STATE "")
endif()
find_program(GZIP_PROGRAM gzip REQUIRED)
set(_docs)
foreach(_page orbiscape.1 orbiscapescr.1)
  configure_file(${CMAKE_SOURCE_DIR}/resources/man/${_page} ${_generated}/man/${_page} @ONLY)
  add_custom_command(OUTPUT ${_generated}/man/${_page}.gz
    COMMAND ${GZIP_PROGRAM} -9nc ${_generated}/man/${_page} > ${_generated}/man/${_page}.gz
    DEPENDS ${_generated}/man/${_page} VERBATIM)
  list(APPEND _docs ${_generated}/man/${_page}.gz)
  install(FILES ${_generated}/man/${_page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
add_custom_command(OUTPUT ${_generated}/changelog.gz
  COMMAND ${GZIP_PROGRAM} -9nc ${_linux}/changelog > ${_generated}/changelog.gz
  DEPENDS ${_linux}/changelog VERBATIM)
list(APPEND _docs ${_generated}/changelog.gz)
add_custom_target(orbiscape_docs ALL DEPENDS ${_docs})
install(FILES ${_generated}/changelog.gz ${_linux}/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/orbiscape)
# Where lintian is wrong for this package, with the reasons.
install(FILES ${_linux}/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME orbiscape)

# Shell completions: bash finds them by command name.
install(FILES ${CMAKE_SOURCE_DIR}/resources/completions/orbiscape.bash
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME orbiscape)
install(FILES ${CMAKE_SOURCE_DIR}/resources/completions/orbiscape.bash
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME orbiscapescr)
install(FILES ${CMAKE_SOURCE_DIR}/resources/completions/_orbiscape
        DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)

# The systemd user unit, for those who prefer it to the autostart entry.
option(ORBISCAPE_SYSTEMD_UNIT "Install the systemd user unit orbiscape.service" ON)
if(ORBISCAPE_SYSTEMD_UNIT)
  configure_file(${_linux}/orbiscape.service ${_generated}/orbiscape.service @ONLY)
  install(FILES ${_generated}/orbiscape.service DESTINATION lib/systemd/user)
endif()
