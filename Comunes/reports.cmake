# The report screen and the adapter from datasets to reports.
target_sources(kv_comunes PRIVATE
  MyFramePrint.h MyFramePrint.cpp
  DatasetReportSource.h DatasetReportSource.cpp
)
target_link_libraries(kv_comunes PUBLIC kv_report)
