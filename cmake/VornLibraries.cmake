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
# libraries call each other through the program's hooks (the base library
# prints through functions the program installs), so they are linked as one
# group that the linker rescans.
function(vorn_link_all target)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PRIVATE "$<LINK_GROUP:RESCAN,${VORN_LIBRARIES}>"
                        Threads::Threads PkgConfig::LIBEDIT Python3::Python)
endfunction()
