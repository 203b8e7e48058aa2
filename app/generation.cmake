# Due-item generation, the daily maintenance and the generation dialog.
target_sources(kv_app PRIVATE
  Generation.h Generation.cpp GenerationRun.h GenerationFees.cpp
  GenVencFrm.h GenVencFrm.cpp
)
