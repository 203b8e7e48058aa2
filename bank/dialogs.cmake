# The remittance and the accounting export, and their dialogs. They work on the association's
# data module, so kv_bank builds on kv_app; the program wires the dialogs to its main window.
target_sources(kv_bank PRIVATE
  Remittance.h Remittance.cpp
  AccountingExport.h AccountingExport.cpp
  SelectDateDlg.h SelectDateDlg.cpp
  CSB19Dlg.h CSB19Dlg.cpp
  ExportContaDlg.h ExportContaDlg.cpp
)
target_link_libraries(kv_bank PUBLIC kv_app)
