# Options dialog with custom fields, welcome screen and about box.
target_sources(kv_comunes PRIVATE
  CustomFields.h CustomFields.cpp
  MyOptionsFrm.h MyOptionsFrm.cpp
  MyWelcomeFrm.h MyWelcomeFrm.cpp
  AboutFrm.h AboutFrm.cpp
)
