# What `cmake --install` puts in place: the program in bin/, its shipped data in share/kovaria/
# (found there by ShippedDataPath), and the desktop's entry, icon, metainfo and file type.
include(GNUInstallDirs)
set(KV_APP_ID es.kovaria.Kovaria)
set(KV_INSTALL_DATA ${CMAKE_INSTALL_DATADIR}/kovaria)
set(KV_DESKTOP_DIR ${CMAKE_SOURCE_DIR}/packaging/desktop)

install(TARGETS kovaria RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The shipped data, as the build folder has it beside the program.
install(FILES
  ${CMAKE_BINARY_DIR}/app/empty.dat
  "${CMAKE_BINARY_DIR}/app/Comunidad Las Palmeras.kvr"
  "${CMAKE_BINARY_DIR}/app/Carta Las Palmeras.rvf"
  "${CMAKE_BINARY_DIR}/app/Orden de domiciliación de adeudo directo SEPA.rvf"
  ${CMAKE_SOURCE_DIR}/resources/splash.jpg
  DESTINATION ${KV_INSTALL_DATA})
install(DIRECTORY ${CMAKE_BINARY_DIR}/app/help/ DESTINATION ${KV_INSTALL_DATA}/help)
install(DIRECTORY ${CMAKE_BINARY_DIR}/app/reports/ DESTINATION ${KV_INSTALL_DATA}/reports)
file(GLOB _kv_chart_files ${CMAKE_SOURCE_DIR}/resources/charts/*.xml)
install(FILES ${_kv_chart_files} DESTINATION ${KV_INSTALL_DATA}/charts)
install(FILES ${CMAKE_SOURCE_DIR}/resources/map/map.html DESTINATION ${KV_INSTALL_DATA}/map)
install(FILES ${CMAKE_BINARY_DIR}/Comunes/i18n/kovaria_qt_es.qm
  DESTINATION ${KV_INSTALL_DATA}/translations)

# The desktop: menu entry, AppStream metainfo, the ".kvr" file type, the icon.
install(FILES ${KV_DESKTOP_DIR}/${KV_APP_ID}.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${KV_DESKTOP_DIR}/${KV_APP_ID}.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${KV_DESKTOP_DIR}/${KV_APP_ID}.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)
install(FILES ${KV_DESKTOP_DIR}/${KV_APP_ID}.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# The icon at the hicolor sizes, drawn from the one SVG at build time.
set(KV_ICON_SIZES 16 22 24 32 48 64 128 256)
find_program(KV_RSVG_CONVERT rsvg-convert)
if(KV_RSVG_CONVERT)
  set(_kv_icon_pngs "")
  foreach(size IN LISTS KV_ICON_SIZES)
    set(_png ${CMAKE_BINARY_DIR}/icons/${size}x${size}/apps/${KV_APP_ID}.png)
    add_custom_command(OUTPUT ${_png}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/icons/${size}x${size}/apps
      COMMAND ${KV_RSVG_CONVERT} -w ${size} -h ${size} -o ${_png} ${KV_DESKTOP_DIR}/${KV_APP_ID}.svg
      DEPENDS ${KV_DESKTOP_DIR}/${KV_APP_ID}.svg VERBATIM)
    list(APPEND _kv_icon_pngs ${_png})
    install(FILES ${_png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  endforeach()
  add_custom_target(kv_icons ALL DEPENDS ${_kv_icon_pngs})
else()
  message(WARNING "rsvg-convert (librsvg2-bin) not found: only the scalable icon is installed")
endif()

# The manual page and the package's documents: copyright, and the changelog compressed as
# Debian wants it (gzip -9n: no name nor time stamp inside).
find_program(KV_GZIP gzip REQUIRED)
set(_kv_docs ${CMAKE_BINARY_DIR}/packaging)
add_custom_command(OUTPUT ${_kv_docs}/changelog.gz ${_kv_docs}/kovaria.1.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${_kv_docs}
  COMMAND sh -c "${KV_GZIP} -9n -c '${CMAKE_SOURCE_DIR}/packaging/debian/changelog' > '${_kv_docs}/changelog.gz'"
  COMMAND sh -c "${KV_GZIP} -9n -c '${CMAKE_SOURCE_DIR}/packaging/kovaria.1' > '${_kv_docs}/kovaria.1.gz'"
  DEPENDS ${CMAKE_SOURCE_DIR}/packaging/debian/changelog ${CMAKE_SOURCE_DIR}/packaging/kovaria.1
  VERBATIM)
add_custom_target(kv_docs ALL DEPENDS ${_kv_docs}/changelog.gz ${_kv_docs}/kovaria.1.gz)
install(FILES ${_kv_docs}/kovaria.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/debian/copyright ${_kv_docs}/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/kovaria)
