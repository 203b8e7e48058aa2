# Services that talk to the outside: MIME builder and bulk e-mail, update check, crash report,
# web map.
target_sources(kv_comunes PRIVATE
  CurlTransfer.h CurlTransfer.cpp
  MailBuilder.h MailBuilder.cpp
  MySendEmailDlg.h MySendEmailDlg.cpp
  UWebBrowserWrapper.h UWebBrowserWrapper.cpp
  GMapsFrm.h GMapsFrm.cpp
  CheckVersionFrm.h CheckVersionFrm.cpp
  ExcReportFrm.h ExcReportFrm.cpp
  ExceptionHnd.h ExceptionHnd.cpp
)
qt_add_resources(kv_comunes "kv_map_page" PREFIX "/map" BASE ${CMAKE_SOURCE_DIR}/resources/map
  FILES ${CMAKE_SOURCE_DIR}/resources/map/map.html)
target_link_libraries(kv_comunes PUBLIC PkgConfig::CURL PkgConfig::SQLCIPHER Qt6::Network
  Qt6::WebEngineWidgets)
