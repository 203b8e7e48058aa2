# The word-processor screen and its print preview.
target_sources(kv_comunes PRIVATE
  MyFrameEditorFrm.h MyFrameEditorFrm.cpp
  MyFramePrintPreviewFrm.h MyFramePrintPreviewFrm.cpp
)
target_link_libraries(kv_comunes PUBLIC kv_richtext)
