# The base data module and the password dialog.
target_sources(kv_comunes PRIVATE
  MyDatamodule.h MyDatamodule.cpp
  PasswordDlg.h PasswordDlg.cpp
)
target_link_libraries(kv_comunes PUBLIC kv_data)
