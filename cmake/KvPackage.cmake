# The Debian package, built by CPack's DEB generator from what `cmake --install` puts in place
# (tools/package.sh): kovaria_<version>_amd64.deb.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kovaria)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_CONTACT "Kovaria <soporte@kovaria.es>")
set(CPACK_PACKAGE_VENDOR Kovaria)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "members, fees and payments of an association")
set(CPACK_PACKAGE_DESCRIPTION
  "Kovaria is a desktop program, entirely in Spanish, for the secretary or
treasurer of an association: members and families, fees and activities,
material, staff, due items, payments and a cash book. It writes direct-debit
remittance files, exports to an accounting program, prints lists and reports
and writes form letters merged with the members' data.")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://kovaria.es/")
# The libraries it links give their packages; what it loads or reads at run time is named here:
# the Spanish dictionary, the fonts of its reports, the web engine's process and translations,
# SQLCipher, Leaflet for the map page, Qt's Spanish texts.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "hunspell-es, fonts-dejavu-core, libqt6webenginecore6-bin, libsqlcipher0, libjs-leaflet, qt6-translations-l10n")
# The desktop's opener of web addresses, help pages and written files.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
include(CPack)
