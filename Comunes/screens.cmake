# Main window, screen manager and screens.
target_sources(kv_comunes PRIVATE
  MyMainFrm.h MyMainFrm.cpp
  FrameMgr.h FrameMgr.cpp
  MyFrame.h MyFrame.cpp
  MyFrameTable.h MyFrameTable.cpp
  MyFrameEdit.h MyFrameEdit.cpp
)
target_link_libraries(kv_comunes PUBLIC kv_widgets)
