# The member import "Importar asociados".
target_sources(kv_app PRIVATE
  ImportAsoFrm.h ImportAsoFrm.cpp
)
