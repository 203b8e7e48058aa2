# The letters screen: merge fields, mail merge and sending by e-mail.
target_sources(kv_app PRIVATE
  EditorFrm.h EditorFrm.cpp
  EditorFilterDlg.h EditorFilterDlg.cpp
)
