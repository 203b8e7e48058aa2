# Adds every listed sub-folder that has a CMakeLists.txt.
function(kv_add_subdirs)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR})
  foreach(sub IN LISTS ARGN)
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${sub}/CMakeLists.txt)
      add_subdirectory(${sub})
    endif()
  endforeach()
endfunction()

# Drops from a target the listed sources that do not exist (yet): a unit still being written by
# someone else must not break everybody's configure. Sources are relative to the current folder.
function(kv_drop_missing_sources target)
  get_target_property(_sources ${target} SOURCES)
  set(_kept "")
  foreach(src IN LISTS _sources)
    if(IS_ABSOLUTE ${src} OR EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${src} OR src MATCHES "^\\$<")
      list(APPEND _kept ${src})
    else()
      message(WARNING "${target}: ${src} does not exist")
    endif()
  endforeach()
  set_property(TARGET ${target} PROPERTY SOURCES ${_kept})
endfunction()

# A folder whose area files or sub-folders appear later (another unit landing) configures
# again: its own time stamp changes when something is added to it.
function(kv_watch_folder)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR})
endfunction()
