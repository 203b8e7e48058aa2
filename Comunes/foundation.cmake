# Application object, settings, options, messages, routines.
target_sources(kv_comunes PRIVATE
  MyApp.h MyApp.cpp
  Config.h Config.cpp
  Options.h Options.cpp
  WaitDlg.h WaitDlg.cpp
  Misc.h Misc.cpp
  QNTUtils.h QNTUtils.cpp
  Utilidades.h Utilidades.cpp
  MyFrameError.h MyFrameError.cpp
  Dialog.h Dialog.cpp
  MyQuestionDlg.h MyQuestionDlg.cpp
  MySplash.h MySplash.cpp
  ${CMAKE_SOURCE_DIR}/resources/sound/kvsound.qrc
)

# Every input named for assistive technologies by its visible label.
target_sources(kv_comunes PRIVATE AccessibleNames.h AccessibleNames.cpp)
