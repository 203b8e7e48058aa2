# The association's summary panel and the chart definitions shipped for its tables.
target_sources(kv_app PRIVATE
  PanelResumenFrm.h PanelResumenFrm.cpp
  ${CMAKE_SOURCE_DIR}/resources/charts/kv_charts.qrc
)
