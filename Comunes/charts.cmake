# Chart screen, summary tiles and the summary screen; chart definitions files.
target_sources(kv_comunes PRIVATE
  ChartDefs.h ChartDefs.cpp
  ChartBuilder.h ChartBuilder.cpp
  ChartEditorDlg.h ChartEditorDlg.cpp
  MyFrameChartFrm.h MyFrameChartFrm.cpp
  MyTableInfoFrm.h MyTableInfoFrm.cpp
  MyFrameSumaryFrm.h MyFrameSumaryFrm.cpp
)
target_link_libraries(kv_comunes PUBLIC Qt6::Charts)
target_compile_definitions(kv_comunes PRIVATE SQLITE_HAS_CODEC)
