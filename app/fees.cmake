# Fees and activities: the list and record screens and the operations behind them (subscriptions,
# add-all, delete rules, the immediate charge of an enrolment).
target_sources(kv_app PRIVATE
  FeeOperations.h FeeOperations.cpp
  TableCuotaFrm.h TableCuotaFrm.cpp
  EditCuotaFrm.h EditCuotaFrm.cpp
  TableActividadFrm.h TableActividadFrm.cpp
  EditActividadFrm.h EditActividadFrm.cpp
)
