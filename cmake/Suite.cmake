# Helpers shared by every folder of the tree.

# suite_add_dll(<target> <Windows file name> SOURCES ... LIBS ...)
# A shared object built under its Windows file name ("Brenlow.dll") into the output folder.
function(suite_add_dll target filename)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${target} SHARED ${A_SOURCES})
  get_filename_component(base ${filename} NAME_WE)
  get_filename_component(ext ${filename} LAST_EXT)
  set_target_properties(${target} PROPERTIES PREFIX "" OUTPUT_NAME ${base} SUFFIX ${ext}
    C_VISIBILITY_PRESET hidden CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  target_link_options(${target} PRIVATE -Wl,-Bsymbolic -Wl,--no-undefined)
  foreach(lib ${A_LIBS})
    if(TARGET ${lib})
      suite_link_whole(${target} ${lib})
    else()
      target_link_libraries(${target} PRIVATE ${lib})
    endif()
  endforeach()
  target_link_libraries(${target} PRIVATE platform)
endfunction()

# suite_add_program(<target> <file name> SOURCES ... LIBS ...)
function(suite_add_program target filename)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${target} ${A_SOURCES})
  set_target_properties(${target} PROPERTIES OUTPUT_NAME ${filename})
  target_link_libraries(${target} PRIVATE ${A_LIBS} platform)
endfunction()

# suite_add_test(<target> SOURCES ... LIBS ...)
# A GoogleTest program; every test in it is registered with CTest.
function(suite_add_test target)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS;DEPENDS" ${ARGN})
  add_executable(${target} ${A_SOURCES})
  target_link_libraries(${target} PRIVATE ${A_LIBS} platform GTest::gtest GTest::gmock GTest::gtest_main)
  if(A_DEPENDS)
    add_dependencies(${target} ${A_DEPENDS})
  endif()
  gtest_discover_tests(${target} WORKING_DIRECTORY ${SUITE_BIN_DIR}
    PROPERTIES ENVIRONMENT "SUITE_BIN_DIR=${SUITE_BIN_DIR}" DISCOVERY_TIMEOUT 60)
endfunction()

# suite_add_core(<target> <source files...>)
# The static library of a deliverable's components; an interface library while a folder is
# still empty. Deliverables link it whole, so exports defined in it are kept.
function(suite_add_core target)
  set(sources ${ARGN})
  if(sources)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC platform)
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE platform)
  endif()
endfunction()

# suite_link_whole(<target> <core>)
function(suite_link_whole target core)
  get_target_property(kind ${core} TYPE)
  if(kind STREQUAL "STATIC_LIBRARY")
    target_link_libraries(${target} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${core}>")
  else()
    target_link_libraries(${target} PRIVATE ${core})
  endif()
endfunction()

# suite_add_resources(<target> <resource file>)
# Builds the module's resource table from a resource file (format in plat/resources.h) with
# rescomp and adds it to the target; a program also exports the table to the loader.
function(suite_add_resources target rcfile)
  get_filename_component(input ${rcfile} ABSOLUTE)
  set(output ${CMAKE_CURRENT_BINARY_DIR}/${target}.res.cpp)
  add_custom_command(OUTPUT ${output}
    COMMAND $<TARGET_FILE:rescomp> ${input} ${output} -d ${output}.d
    DEPENDS rescomp ${input} DEPFILE ${output}.d
    COMMENT "Compiling resources ${rcfile}" VERBATIM)
  target_sources(${target} PRIVATE ${output})
  get_target_property(kind ${target} TYPE)
  if(kind STREQUAL "EXECUTABLE")
    target_link_options(${target} PRIVATE -Wl,--export-dynamic-symbol=PlatResourceTable)
  endif()
endfunction()

# suite_check_layers(<test name> <tree>): the includes of <tree> run one way through the
# layers of <tree>/layers.txt, with no circle (scripts/check_layers).
find_program(SUITE_PYTHON3 python3 REQUIRED)
function(suite_check_layers name tree)
  add_test(NAME ${name}
           COMMAND ${SUITE_PYTHON3} ${PROJECT_SOURCE_DIR}/scripts/check_layers ${tree} ${tree}/layers.txt)
endfunction()
