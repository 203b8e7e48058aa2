# The association file: schema, data module and money operations, user formats, consistency.
target_sources(kv_app PRIVATE
  Schema.h Schema.cpp
  UserFormat.h UserFormat.cpp
  DtmFrm.h DtmFrm.cpp DtmMoney.cpp
  Consistency.h Consistency.cpp
  DeletionRules.h DeletionRules.cpp
  PendingFiles.h PendingFiles.cpp
)
