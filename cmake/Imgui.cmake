# Dear ImGui 1.86 from Debian's source package (unpacked by scripts/setup into a cache outside
# the tree) and the font that the program carries as the toolkit's default font.
#
#   ovelt_imgui          the toolkit itself
#   ovelt_imgui_backend  its platform and renderer backends: Win32 + Direct3D 11, or GLFW + OpenGL 3
#   ovelt_ui_font        the default font's bytes, compiled in from OVELT_UI_FONT, and its bold
#                        face's from OVELT_UI_BOLD_FONT (the same package)

if(DEFINED ENV{OVELT_CACHE_DIR})
  set(ovelt_cache_default $ENV{OVELT_CACHE_DIR})
elseif(DEFINED ENV{XDG_CACHE_HOME})
  set(ovelt_cache_default $ENV{XDG_CACHE_HOME}/ovelt)
else()
  set(ovelt_cache_default $ENV{HOME}/.cache/ovelt)
endif()
set(OVELT_IMGUI_DIR ${ovelt_cache_default}/imgui-1.86+ds CACHE PATH "Dear ImGui 1.86 sources (scripts/setup fetches them)")
set(OVELT_UI_FONT /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf CACHE FILEPATH
    "TrueType font compiled into the program as the toolkit's default font (scripts/setup installs it)")
set(OVELT_UI_BOLD_FONT /usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf CACHE FILEPATH
    "The bold face of OVELT_UI_FONT, compiled in beside it (scripts/setup installs it)")

foreach(file imgui.h imgui.cpp imgui_draw.cpp imgui_tables.cpp imgui_widgets.cpp
             backends/imgui_impl_win32.cpp backends/imgui_impl_dx11.cpp
             backends/imgui_impl_glfw.cpp backends/imgui_impl_opengl3.cpp)
  if(NOT EXISTS ${OVELT_IMGUI_DIR}/${file})
    message(FATAL_ERROR "Dear ImGui 1.86 sources not found: ${OVELT_IMGUI_DIR}/${file} is missing.\n"
                        "Run scripts/setup, which fetches them, or point OVELT_IMGUI_DIR at them.")
  endif()
endforeach()
file(STRINGS ${OVELT_IMGUI_DIR}/imgui.h imgui_version_line REGEX "^#define IMGUI_VERSION ")
if(NOT imgui_version_line MATCHES "\"1\\.86\"")
  message(FATAL_ERROR "${OVELT_IMGUI_DIR} holds ${imgui_version_line}, not Dear ImGui 1.86: run scripts/setup.")
endif()
foreach(font OVELT_UI_FONT OVELT_UI_BOLD_FONT)
  if(NOT EXISTS ${${font}})
    message(FATAL_ERROR "The window's default font ${${font}} is missing.\n"
                        "Run scripts/setup, which installs it, or point ${font} at a TrueType file.")
  endif()
endforeach()

add_library(ovelt_imgui STATIC
  ${OVELT_IMGUI_DIR}/imgui.cpp ${OVELT_IMGUI_DIR}/imgui_draw.cpp
  ${OVELT_IMGUI_DIR}/imgui_tables.cpp ${OVELT_IMGUI_DIR}/imgui_widgets.cpp)
target_include_directories(ovelt_imgui SYSTEM PUBLIC ${OVELT_IMGUI_DIR} ${OVELT_IMGUI_DIR}/backends)
# The toolkit never writes imgui.ini is built without its obsolete names.
target_compile_definitions(ovelt_imgui PUBLIC IMGUI_DISABLE_OBSOLETE_FUNCTIONS)
# Outside code: its warnings are not ours to fix.
target_compile_options(ovelt_imgui PRIVATE -w)

if(WIN32)
  add_library(ovelt_imgui_backend STATIC
    ${OVELT_IMGUI_DIR}/backends/imgui_impl_win32.cpp ${OVELT_IMGUI_DIR}/backends/imgui_impl_dx11.cpp)
  target_compile_definitions(ovelt_imgui_backend PRIVATE UNICODE _UNICODE)
  target_link_libraries(ovelt_imgui_backend PUBLIC ovelt_imgui d3d11 dxgi d3dcompiler dwmapi gdi32 user32)
else()
  find_package(OpenGL REQUIRED)
  pkg_check_modules(GLFW3 REQUIRED IMPORTED_TARGET glfw3)
  add_library(ovelt_imgui_backend STATIC
    ${OVELT_IMGUI_DIR}/backends/imgui_impl_glfw.cpp ${OVELT_IMGUI_DIR}/backends/imgui_impl_opengl3.cpp)
  target_link_libraries(ovelt_imgui_backend PUBLIC ovelt_imgui PkgConfig::GLFW3 OpenGL::GL ${CMAKE_DL_LIBS})
  if(OVELT_SANITIZE MATCHES "undefined")
    # The OpenGL loader of 1.86 fills 54 function pointers through the 53-entry array member of
    # a union whose other member holds all 54: an index past the array's bound, though not past
    # the union, which the bounds check reports. Outside code, so that one check is left out.
    target_compile_options(ovelt_imgui_backend PRIVATE -fno-sanitize=bounds)
  endif()
endif()

# Compiles one font file into the program as a byte array.
function(ovelt_embed_font input output symbol description)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${input} -DOUTPUT=${output}
            -DSYMBOL=${symbol} -DNAMESPACE=ovelt::ui_font -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/EmbedFile.cmake
    DEPENDS ${input} ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/EmbedFile.cmake
    COMMENT "Compiling the ${description} ${input} into the program"
    VERBATIM)
endfunction()
set(ovelt_ui_font_source ${CMAKE_BINARY_DIR}/generated/ui_font.cpp)
set(ovelt_ui_bold_font_source ${CMAKE_BINARY_DIR}/generated/ui_bold_font.cpp)
ovelt_embed_font(${OVELT_UI_FONT} ${ovelt_ui_font_source} default_font_bytes "default font")
ovelt_embed_font(${OVELT_UI_BOLD_FONT} ${ovelt_ui_bold_font_source} bold_font_bytes "default bold font")
add_library(ovelt_ui_font STATIC ${ovelt_ui_font_source} ${ovelt_ui_bold_font_source})
foreach(target ovelt_imgui_backend ovelt_ui_font)
  target_compile_options(${target} PRIVATE -w)
endforeach()
