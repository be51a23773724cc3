# Two Debian 12 packages from the install components of cmake/SupInstall.cmake, made by
# scripts/package (cpack -G DEB on a release build installed under /usr):
#   sup03000-desktop  the host shell with the module
#   sup03000-server   the application server as a systemd service
# Library dependencies come from dpkg-shlibdeps; what is loaded at run time only (Qt's SQL
# drivers and platform plug-in) is listed by hand.
set(SUP_MAINTAINER "Equipe PKG_SUP03000 <sup03000@example.org>")
set(SUP_DEB_RELEASE 1)
set(SUP_DEB_VERSION "${PROJECT_VERSION}-${SUP_DEB_RELEASE}")

# Each package's copyright and Debian changelog, which Debian expects in its doc folder.
foreach(component desktop server)
    set(SUP_PACKAGE_NAME sup03000-${component})
    set(doc ${CMAKE_INSTALL_DATADIR}/doc/${SUP_PACKAGE_NAME})
    set(changelog ${CMAKE_BINARY_DIR}/packaging/${SUP_PACKAGE_NAME}/changelog.Debian)
    configure_file(packaging/changelog.in ${changelog} @ONLY)
    execute_process(COMMAND gzip -n -9 -f ${changelog})
    install(FILES packaging/copyright ${changelog}.gz DESTINATION ${doc} COMPONENT ${component})
endforeach()

# The manual pages, compressed as Debian keeps them.
foreach(page hostshell:desktop appserver:server)
    string(REPLACE ":" ";" page ${page})
    list(GET page 0 program)
    list(GET page 1 component)
    set(manual ${CMAKE_BINARY_DIR}/packaging/man/${program}.1)
    configure_file(packaging/man/${program}.1 ${manual} COPYONLY)
    execute_process(COMMAND gzip -n -9 -f ${manual})
    install(FILES ${manual}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${component})
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME sup03000)
set(CPACK_PACKAGE_VENDOR "PKG_SUP03000")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENTS_ALL desktop server)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${SUP_DEB_RELEASE})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${SUP_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_DESKTOP_PACKAGE_NAME sup03000-desktop)
set(CPACK_DEBIAN_DESKTOP_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_DESKTOP_PACKAGE_SHLIBDEPS_PRIVATE_DIRS
    ${CMAKE_BINARY_DIR}/lib)
set(CPACK_DEBIAN_DESKTOP_PACKAGE_DEPENDS "libqt6sql6-sqlite, libqt6sql6-psql, qt6-qpa-plugins")
set(CPACK_DEBIAN_DESKTOP_PACKAGE_RECOMMENDS "qt6-translations-l10n, fonts-dejavu-core")
set(CPACK_DEBIAN_DESKTOP_PACKAGE_SUGGESTS "sup03000-server")
set(CPACK_COMPONENT_DESKTOP_DESCRIPTION
    "price-list consultation of the procurement module (desktop)
The host shell with the procurement module PKG_SUP03000: buyers consult
the suppliers' price lists of a region and validity period, compare items
by product or by supplier, set order prices, read change justifications
and print their report. It talks to the application server of the
package sup03000-server.")

set(CPACK_DEBIAN_SERVER_PACKAGE_NAME sup03000-server)
set(CPACK_DEBIAN_SERVER_PACKAGE_SECTION net)
set(CPACK_DEBIAN_SERVER_PACKAGE_DEPENDS "adduser")
set(CPACK_DEBIAN_SERVER_PACKAGE_SUGGESTS "haproxy, postgresql")
set(CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_EXTRA
    ${PROJECT_SOURCE_DIR}/packaging/server/conffiles
    ${PROJECT_SOURCE_DIR}/packaging/server/postinst
    ${PROJECT_SOURCE_DIR}/packaging/server/prerm
    ${PROJECT_SOURCE_DIR}/packaging/server/postrm)
set(CPACK_COMPONENT_SERVER_DESCRIPTION
    "application server of the procurement module's price-list consultation
The HTTP application server appserver of the procurement module
PKG_SUP03000 on SQLite or PostgreSQL, run by systemd as the system user
sup03000 with its settings in /etc/sup03000 and its log in the journal.
Several instances on one PostgreSQL database scale out behind HAProxy.")

include(CPack)
