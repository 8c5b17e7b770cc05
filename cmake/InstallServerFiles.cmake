# Runs while installing the server: its settings file goes to PREFIX/etc, or
# to /etc for the /usr of a package (GNUInstallDirs' rule), and its unit to
# PREFIX/lib/systemd/system, naming the program and that settings file.
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(vesk_etc "/etc")
else()
  set(vesk_etc "${CMAKE_INSTALL_PREFIX}/etc")
endif()
file(INSTALL "${vesk_packaging}/vesk-server.conf" DESTINATION "${vesk_etc}")

set(VESK_SERVER_PROGRAM "${CMAKE_INSTALL_PREFIX}/${vesk_bindir}/vesk-server")
set(VESK_SERVER_CONFIG "${vesk_etc}/vesk-server.conf")
file(READ "${vesk_packaging}/vesk-server.service.in" vesk_unit)
string(CONFIGURE "${vesk_unit}" vesk_unit @ONLY)
# Written straight to its place (not staged in the build tree), so that two
# installs at once do not share a file.
set(vesk_unit_file "${CMAKE_INSTALL_PREFIX}/lib/systemd/system/vesk-server.service")
message(STATUS "Installing: $ENV{DESTDIR}${vesk_unit_file}")
file(WRITE "$ENV{DESTDIR}${vesk_unit_file}" "${vesk_unit}")
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${vesk_unit_file}")
