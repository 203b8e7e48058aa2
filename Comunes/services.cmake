# Services that talk to the outside: MIME builder and bulk e-mail, update check, crash report,
# web map.
target_sources(kv_comunes PRIVATE
  CurlTransfer.h CurlTransfer.cpp
  MailBuilder.h MailBuilder.cpp
  MySendEmailDlg.h MySendEmailDlg.cpp
)
target_link_libraries(kv_comunes PUBLIC PkgConfig::CURL Qt6::Network)
