# Options dialog with custom fields, welcome screen and about box.
target_sources(kv_comunes PRIVATE
  CustomFields.h CustomFields.cpp
  MyOptionsFrm.h MyOptionsFrm.cpp
  MyWelcomeFrm.h MyWelcomeFrm.cpp
  AboutFrm.h AboutFrm.cpp
)

# F1 in modal dialogs.
target_sources(kv_comunes PRIVATE HelpKey.h HelpKey.cpp)

# The desktop's list of recently used documents.
target_sources(kv_comunes PRIVATE RecentDocs.h RecentDocs.cpp)
target_link_libraries(kv_comunes PUBLIC Qt6::Xml)

# Files the desktop opens go to the window already running.
target_sources(kv_comunes PRIVATE SingleInstance.h SingleInstance.cpp)
target_link_libraries(kv_comunes PUBLIC Qt6::Network)
