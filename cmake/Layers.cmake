# One static library per layer of the program.

# The platform layer: the public headers of src/platform/include, the portable parts in
# src/platform/common and this build's backend (src/platform/win32 or src/platform/sim), whose
# own headers stay private to the layer. Tests and tools that script the simulated desktop (or
# need the Windows helpers) reach those through ovelt_platform_internal.
function(ovelt_platform_layer)
  set(root ${PROJECT_SOURCE_DIR}/src/platform)
  file(GLOB sources CONFIGURE_DEPENDS ${root}/common/*.cpp ${root}/${OVELT_PLATFORM}/*.cpp)
  add_library(ovelt_platform STATIC ${sources})
  target_include_directories(ovelt_platform PUBLIC ${root}/include PRIVATE ${root})
  target_compile_options(ovelt_platform PRIVATE ${OVELT_WARNING_FLAGS})
  target_link_libraries(ovelt_platform PUBLIC ovelt_platform_libs)
  if(WIN32)
    target_compile_definitions(ovelt_platform PUBLIC UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX
      _WIN32_WINNT=0x0A00 WINVER=0x0A00)
  endif()
  add_library(ovelt_platform_internal INTERFACE)
  target_include_directories(ovelt_platform_internal INTERFACE ${root})
  target_link_libraries(ovelt_platform_internal INTERFACE ovelt_platform)
endfunction()

# ovelt_layer(<name> LINKS <lower layers...> [EXCLUDE <files...>]): the library ovelt_<name> of
# the components in src/<name>/<component>/, with src/<name> as its include root.
function(ovelt_layer name)
  cmake_parse_arguments(PARSE_ARGV 1 layer "" "" "LINKS;EXCLUDE")
  set(root ${PROJECT_SOURCE_DIR}/src/${name})
  file(GLOB sources CONFIGURE_DEPENDS ${root}/*/*.cpp)
  if(layer_EXCLUDE)
    list(REMOVE_ITEM sources ${layer_EXCLUDE})
  endif()
  if(sources)
    add_library(ovelt_${name} STATIC ${sources})
    target_include_directories(ovelt_${name} PUBLIC ${root})
    target_compile_options(ovelt_${name} PRIVATE ${OVELT_WARNING_FLAGS})
    target_link_libraries(ovelt_${name} PUBLIC ${layer_LINKS})
  else()
    # A layer that has only headers so far.
    add_library(ovelt_${name} INTERFACE)
    target_include_directories(ovelt_${name} INTERFACE ${root})
    target_link_libraries(ovelt_${name} INTERFACE ${layer_LINKS})
  endif()
endfunction()
