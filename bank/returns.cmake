# The bank's rejections and returns of SEPA direct debits: the reader of its files, the import
# that returns their due items, and the command of the main window that runs it.
target_sources(kv_bank PRIVATE
  SepaReturns.h SepaReturns.cpp
  ReturnsImport.h ReturnsImport.cpp
  ImportDevolucionesCmd.h ImportDevolucionesCmd.cpp
)
