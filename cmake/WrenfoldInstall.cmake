# The installed layout under the prefix (/usr in the Debian package). The program finds what it
# needs relative to its executable: QML and the screens' icons are built in, and the tray icons
# are in ../share/icons (the hicolor theme), so a bundle keeps working with its icons beside it.
include(GNUInstallDirs)

set(WRENFOLD_RESOURCES ${PROJECT_SOURCE_DIR}/resources)
set(WRENFOLD_HICOLOR ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable)

install(TARGETS wrenfold-timer RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${WRENFOLD_RESOURCES}/icons/app.wrenfold.timer.svg DESTINATION ${WRENFOLD_HICOLOR}/apps)
install(FILES ${WRENFOLD_RESOURCES}/icons/app.wrenfold.timer-symbolic.svg
              ${WRENFOLD_RESOURCES}/icons/app.wrenfold.timer-running.svg
        DESTINATION ${WRENFOLD_HICOLOR}/status)
install(FILES ${WRENFOLD_RESOURCES}/app.wrenfold.timer.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${WRENFOLD_RESOURCES}/app.wrenfold.timer.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
# The man page's header names the version of project().
configure_file(${WRENFOLD_RESOURCES}/wrenfold-timer.1.in ${PROJECT_BINARY_DIR}/wrenfold-timer.1 @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/wrenfold-timer.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
