# cpack -G DEB: a Debian package of the installed layout (cmake/install.cmake) under /usr, its
# library dependencies found by dpkg-shlibdeps. Removing it leaves users' home folders alone;
# its prerm says how a user removes their own files (vorda-uninstall).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vorda)
set(CPACK_PACKAGE_VERSION 0.1.0)
set(CPACK_PACKAGE_VENDOR Vorda)
set(CPACK_PACKAGE_CONTACT "Vorda <support@vorda.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "tools to check, repair and watch web sites")
set(CPACK_PACKAGE_DESCRIPTION
    "plexarium reads a web site (over HTTP, HTTPS or from a folder) into a map of\n\
its pages and files, shows its broken links, missing images and orphan files,\n\
and repairs them. skiffrel checks a site, compares two or fetches log files\n\
without a window, for the scheduler. Also the installer libraries and\n\
vorda-uninstall, which removes a user's own files.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION web)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Started, not linked: the folder chooser's toolkit, the opener of documents and addresses.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libgtk-3-0")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, shared-mime-info, desktop-file-utils")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/cmake/debian/prerm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
