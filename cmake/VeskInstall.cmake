# What `cmake --install BUILD --prefix PREFIX` puts where, in two components.
# The game ("game"): the program in bin/, its resources with the font in
# share/vesk/ (where the installed program looks, tools/resource_folder.h), a
# desktop entry and an icon. The server ("server"): the program, its systemd
# unit and its settings file.
install(TARGETS vesk RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT game)
install(DIRECTORY resources/ DESTINATION ${CMAKE_INSTALL_DATADIR}/vesk COMPONENT game)
install(FILES packaging/game/vesk.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT game)
install(FILES packaging/game/vesk.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT game)

install(TARGETS vesk-server RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT server)
# The unit names the program and the settings file where they are installed,
# which is known only when installing (a package installs under /usr).
install(CODE "
  set(vesk_packaging \"${PROJECT_SOURCE_DIR}/packaging/server\")
  set(vesk_bindir \"${CMAKE_INSTALL_BINDIR}\")
  include(\"${PROJECT_SOURCE_DIR}/cmake/InstallServerFiles.cmake\")
" COMPONENT server)
