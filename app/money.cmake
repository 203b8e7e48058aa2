# The money screens: payment screen, due-item, payment and cash-book lists and their records.
target_sources(kv_app PRIVATE
  PaymentEntry.h PaymentEntry.cpp
  EditCobroFrm.h EditCobroFrm.cpp
  MoneyLists.h MoneyLists.cpp
  TableCobrosFrm.h TableCobrosFrm.cpp
  TableCajaFrm.h TableCajaFrm.cpp
  EditCajaFrm.h EditCajaFrm.cpp
  TableVencimientosFrm.h TableVencimientosFrm.cpp
  EditVencimientoFrm.h EditVencimientoFrm.cpp
)
