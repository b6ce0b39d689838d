# One static library per layer of the program.

# The platform layer: the public headers of src/platform/include (also the target
# ovelt_platform_headers, for the simulated desktop that implements part of them), the portable
# parts in src/platform/common and this build's backend, src/platform/win32 or
# src/platform/posix, whose own headers stay private to the layer.
function(ovelt_platform_layer)
  set(root ${PROJECT_SOURCE_DIR}/src/platform)
  add_library(ovelt_platform_headers INTERFACE)
  target_include_directories(ovelt_platform_headers INTERFACE ${root}/include)
  target_link_libraries(ovelt_platform_headers INTERFACE ovelt_platform_libs)
  if(WIN32)
    target_compile_definitions(ovelt_platform_headers INTERFACE UNICODE _UNICODE WIN32_LEAN_AND_MEAN
      NOMINMAX _WIN32_WINNT=0x0A00 WINVER=0x0A00)
  endif()

  file(GLOB sources CONFIGURE_DEPENDS ${root}/common/*.cpp ${root}/${OVELT_PLATFORM}/*.cpp)
  add_library(ovelt_platform STATIC ${sources})
  target_include_directories(ovelt_platform PRIVATE ${root})
  target_link_libraries(ovelt_platform PUBLIC ovelt_platform_headers PRIVATE ovelt_warnings)

  if(WIN32)
    # The Windows backend's helpers that the Windows tests use ("win32/wide.h",
    # "win32/tray_win32.h"): only there, as nothing else may reach the backend's insides.
    add_library(ovelt_platform_win32_internal INTERFACE)
    target_include_directories(ovelt_platform_win32_internal INTERFACE ${root})
    target_link_libraries(ovelt_platform_win32_internal INTERFACE ovelt_platform)
  endif()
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
  add_library(ovelt_${name} STATIC ${sources})
  target_include_directories(ovelt_${name} PUBLIC ${root})
  target_link_libraries(ovelt_${name} PUBLIC ${layer_LINKS} PRIVATE ovelt_warnings)
endfunction()
