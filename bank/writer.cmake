# The CSB 19 remittance file writer.
target_sources(kv_bank PRIVATE QNTNorma19CSB.h QNTNorma19CSB.cpp)
# The SEPA direct debit message writer.
target_sources(kv_bank PRIVATE SepaWriter.h SepaWriter.cpp)
