# The material, staff and history screens.
target_sources(kv_app PRIVATE
  MaterialScreens.h MaterialScreens.cpp
  TableMaterialFrm.h TableMaterialFrm.cpp
  EditMaterialFrm.h EditMaterialFrm.cpp
  TablePersonalFrm.h TablePersonalFrm.cpp
  EditPersonalFrm.h EditPersonalFrm.cpp
  TableHistoricoFrm.h TableHistoricoFrm.cpp
)
