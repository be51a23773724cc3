# What `cmake --install` puts where, in two components that become the two Debian packages
# (cmake/SupPackaging.cmake):
#
#   desktop  bin/hostshell; lib/sup03000/ with the module, its language files and the shared
#            libraries it and the shell use; share/sup03000/reports/ (report layouts); the menu
#            entry and its icon
#   server   bin/appserver and its one shared library in lib/sup03000-appserver/; the systemd
#            units and /etc/sup03000/appserver.conf
#
# The programs find their libraries through a RUNPATH relative to themselves, so an installed
# tree works under any prefix; the shell looks for the module in lib/sup03000 beside its bin/.
include(GNUInstallDirs)

set(SUP_DESKTOP_LIBDIR lib/sup03000)
set(SUP_SERVER_LIBDIR lib/sup03000-appserver)
set(SUP_DATADIR ${CMAKE_INSTALL_DATADIR}/sup03000)

set_target_properties(hostshell PROPERTIES INSTALL_RPATH "$ORIGIN/../${SUP_DESKTOP_LIBDIR}")
set_target_properties(suphost PKG_SUP03000 PROPERTIES INSTALL_RPATH "$ORIGIN")
set_target_properties(appserver PROPERTIES INSTALL_RPATH "$ORIGIN/../${SUP_SERVER_LIBDIR}")

install(TARGETS hostshell RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT desktop)
install(TARGETS PKG_SUP03000 suphost platform
        LIBRARY DESTINATION ${SUP_DESKTOP_LIBDIR} COMPONENT desktop)
file(GLOB SUP_LANGUAGE_FILES ${PROJECT_SOURCE_DIR}/lang/PKG_SUP03000.*.lang)
if(SUP_LANGUAGE_FILES)
    install(FILES ${SUP_LANGUAGE_FILES} DESTINATION ${SUP_DESKTOP_LIBDIR} COMPONENT desktop)
endif()
if(EXISTS ${PROJECT_SOURCE_DIR}/reports)
    install(DIRECTORY ${PROJECT_SOURCE_DIR}/reports/ DESTINATION ${SUP_DATADIR}/reports
            COMPONENT desktop)
endif()
install(FILES packaging/desktop/sup03000-hostshell.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT desktop)
install(FILES packaging/desktop/sup03000-hostshell.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT desktop)

install(TARGETS appserver RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT server)
install(TARGETS platform LIBRARY DESTINATION ${SUP_SERVER_LIBDIR} COMPONENT server)
# Under /usr (the packages) the units go where Debian 12 keeps those of packages and the
# settings to /etc; under any other prefix both stay inside it.
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
    set(SUP_SYSTEMD_UNITDIR /lib/systemd/system)
    set(SUP_SYSCONFDIR /etc)
else()
    set(SUP_SYSTEMD_UNITDIR lib/systemd/system)
    set(SUP_SYSCONFDIR ${CMAKE_INSTALL_SYSCONFDIR})
endif()
install(FILES packaging/server/sup03000-appserver.service
              packaging/server/sup03000-appserver@.service
        DESTINATION ${SUP_SYSTEMD_UNITDIR} COMPONENT server)
install(FILES packaging/server/appserver.conf DESTINATION ${SUP_SYSCONFDIR}/sup03000
        COMPONENT server)
install(FILES docs/deployment.md docs/settings.md packaging/haproxy/sup03000.cfg
              packaging/haproxy/sup03000-503.http
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/sup03000-server COMPONENT server)
