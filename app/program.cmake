# Main window and start-up, association options, welcome and about; the help pages beside the
# program.
target_sources(kv_app PRIVATE
  MainFrm.h MainFrm.cpp
  OptionsFrm.h OptionsFrm.cpp
  WelcomeFrm.h WelcomeFrm.cpp
  AboutAsoFrm.h AboutAsoFrm.cpp
)

file(GLOB _kv_help_pages CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/resources/help/*.html
     ${CMAKE_SOURCE_DIR}/resources/help/*.css)
set(_kv_help_out "")
foreach(page IN LISTS _kv_help_pages)
  get_filename_component(_name ${page} NAME)
  add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/help/${_name}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${page} ${CMAKE_CURRENT_BINARY_DIR}/help/${_name}
    DEPENDS ${page} VERBATIM)
  list(APPEND _kv_help_out ${CMAKE_CURRENT_BINARY_DIR}/help/${_name})
endforeach()
add_custom_target(kv_help ALL DEPENDS ${_kv_help_out})
add_dependencies(kv_app kv_help)
