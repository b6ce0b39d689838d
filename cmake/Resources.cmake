# ovelt.exe's resources (Windows build), compiled by mingw's windres: the icon, drawn at build
# time by the program's own icon code (src/app/gui/icon.cpp, built for the build machine), the
# version information from the project's version, and the application manifest.
function(ovelt_add_resources target)
  find_program(OVELT_HOST_CXX NAMES g++ c++ REQUIRED
    DOC "The build machine's C++ compiler, for the tool that draws the icon file")
  set(generated ${CMAKE_BINARY_DIR}/generated)
  set(tool ${generated}/make-icon-file)
  set(ovelt_icon_file ${generated}/ovelt.ico)
  set(ovelt_manifest_file ${generated}/ovelt.manifest)
  add_custom_command(
    OUTPUT ${ovelt_icon_file}
    COMMAND ${OVELT_HOST_CXX} -std=c++20 -O2 -Wall -Wextra -Werror -I${PROJECT_SOURCE_DIR}/src/app
            ${PROJECT_SOURCE_DIR}/tools/icon-file/make_icon_file.cpp
            ${PROJECT_SOURCE_DIR}/src/app/gui/icon.cpp -o ${tool}
    COMMAND ${tool} ${ovelt_icon_file}
    DEPENDS ${PROJECT_SOURCE_DIR}/tools/icon-file/make_icon_file.cpp
            ${PROJECT_SOURCE_DIR}/src/app/gui/icon.cpp ${PROJECT_SOURCE_DIR}/src/app/gui/icon.h
    COMMENT "Drawing the program's icon into ${ovelt_icon_file}"
    VERBATIM)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/resources/ovelt.manifest.in ${ovelt_manifest_file} @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/resources/ovelt.rc.in ${generated}/ovelt.rc @ONLY)
  set_source_files_properties(${generated}/ovelt.rc PROPERTIES
    OBJECT_DEPENDS "${ovelt_icon_file};${ovelt_manifest_file}")
  target_sources(${target} PRIVATE ${generated}/ovelt.rc)
endfunction()
