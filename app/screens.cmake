# What the program's list screens share.
target_sources(kv_app PRIVATE
)
