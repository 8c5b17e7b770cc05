# `cpack --config BUILD/CPackConfig.cmake`: one Debian package per install
# component, vesk (the game) and vesk-server, installed under /usr. The
# libraries they need become their dependencies (dpkg-shlibdeps); what they
# need besides is named here.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vesk)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Vesk")
set(CPACK_PACKAGE_CONTACT "Vesk developers <developers@vesk.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_COMPONENTS_ALL game server)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
# Installing with DESTDIR under /usr lets the server's settings file go to
# /etc (cmake/InstallServerFiles.cmake).
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

set(CPACK_DEBIAN_GAME_PACKAGE_NAME vesk)
set(CPACK_DEBIAN_GAME_PACKAGE_SECTION games)
# Live video between machines needs GStreamer's plugins, which no library
# dependency names; the game plays without them (the tiles say "no video").
set(CPACK_DEBIAN_GAME_PACKAGE_RECOMMENDS
  "gstreamer1.0-plugins-base, gstreamer1.0-plugins-good, gstreamer1.0-plugins-bad, gstreamer1.0-nice")
# Each package's description follows the project's as its first line.
set(CPACK_COMPONENT_GAME_DESCRIPTION "The game: up to five players see each other in video \
tiles and play a shedding card game of 108 cards, on one machine or on a vesk-server.")

set(CPACK_DEBIAN_SERVER_PACKAGE_NAME vesk-server)
set(CPACK_DEBIAN_SERVER_PACKAGE_SECTION net)
# The maintainer scripts make the service's user.
set(CPACK_DEBIAN_SERVER_PACKAGE_DEPENDS "adduser")
set(CPACK_COMPONENT_SERVER_DESCRIPTION "The server: rooms, accounts and the video channel's \
presence for players on other machines, over WebSocket, run as a systemd service.")
set(CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_EXTRA
  ${PROJECT_SOURCE_DIR}/packaging/server/debian/conffiles
  ${PROJECT_SOURCE_DIR}/packaging/server/debian/postinst
  ${PROJECT_SOURCE_DIR}/packaging/server/debian/prerm
  ${PROJECT_SOURCE_DIR}/packaging/server/debian/postrm)
set(CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)

include(CPack)
