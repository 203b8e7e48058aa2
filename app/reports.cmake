# The queries of the printed lists and the layouts shipped for them.
target_sources(kv_app PRIVATE
  ReportsDtm.h ReportsDtm.cpp
  ReportLayouts.cpp
)
