# Main window, screen manager and screens.
target_sources(kv_comunes PRIVATE
  MyMainFrm.h MyMainFrm.cpp
  CustomizeBarsDlg.h CustomizeBarsDlg.cpp
  FrameMgr.h FrameMgr.cpp
  MyFrame.h MyFrame.cpp
  MyFrameTable.h MyFrameTable.cpp
  MyFrameEdit.h MyFrameEdit.cpp
  MyEditTable.h MyEditTable.cpp
  Deletion.h Deletion.cpp
  MyEditPicture.h MyEditPicture.cpp
)
target_link_libraries(kv_comunes PUBLIC kv_widgets)
