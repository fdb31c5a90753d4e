# Helpers that turn the folder layout into static libraries and link them.

set(VORN_LIBRARIES "" CACHE INTERNAL "static libraries of the layout, in build order")

# vorn_folder_library(NAME DIR): every .cpp directly in DIR becomes the static
# library NAME.  Nothing happens while DIR holds no sources.
function(vorn_folder_library name dir)
  file(GLOB sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${dir}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC Threads::Threads)
  set(VORN_LIBRARIES ${VORN_LIBRARIES} ${name} CACHE INTERNAL "")
endfunction()

# vorn_link_all(TARGET): links TARGET with every library of the layout.  The
# base libraries (zek_*) form floors that only call downward, so they are
# linked in order, each after the ones that call it.  The program's folders
# are one rescanned group: the data set owns the tree buffer and every derived
# structure of the analyses, so freeing or changing data reaches up into the
# engines (src/common/data/engine_calls.h) while the engines read the data
# set, and that cycle is real.
function(vorn_link_all target)
  set(program ${VORN_LIBRARIES})
  list(FILTER program INCLUDE REGEX "^vorn_")
  set(floors ${VORN_LIBRARIES})
  list(FILTER floors INCLUDE REGEX "^zek_")
  list(REVERSE floors)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PRIVATE "$<LINK_GROUP:RESCAN,${program}>" ${floors} Threads::Threads)
  if(NOT WIN32)
    target_link_libraries(${target} PRIVATE PkgConfig::LIBEDIT)
  endif()
endfunction()

# vorn_gui_library(NAME DIR): the same for a folder of the graphical layer.
# These libraries are not in VORN_LIBRARIES: the console program and the
# engine never link them; the graphical programs and their tests name them.
function(vorn_gui_library name dir)
  file(GLOB sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${dir}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC Threads::Threads)
endfunction()

# vorn_link_gui(TARGET): links TARGET with the graphical layer (the program's
# dialogs, the platform -- headless or Windows -- and the platform-neutral
# layer, which call one another by name) and then with everything
# vorn_link_all links.
function(vorn_link_gui target)
  set(gui "")
  foreach(lib vorn_gui zek_gui_headless zek_gui_windows zek_gui)
    if(TARGET ${lib})
      list(APPEND gui ${lib})
    endif()
  endforeach()
  if(gui)
    list(JOIN gui "," joined)
    target_link_libraries(${target} PRIVATE "$<LINK_GROUP:RESCAN,${joined}>")
  endif()
  vorn_link_all(${target})
endfunction()
