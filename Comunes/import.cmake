# The delimited-text import: the file reader (no widgets) and the dialog "Importar datos".
target_sources(kv_comunes PRIVATE
  ImportParser.h ImportParser.cpp
  MyImportFrm.h MyImportFrm.cpp
)
