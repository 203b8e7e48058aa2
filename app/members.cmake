# The member list, record screen and picker.
target_sources(kv_app PRIVATE
  TableAsociadoFrm.h TableAsociadoFrm.cpp
  EditAsociadoFrm.h EditAsociadoFrm.cpp
  SelectAsociadoDlg.h SelectAsociadoDlg.cpp
)
