# The layer check run on small built projects, each broken one way: every broken one must fail
# with the line that names the fault, and the sound ones must pass. With CASE, only that case.
#   cmake -DCHECK=<CheckLayers.cmake> -DFACTS=<VeskLayerFacts.cmake> -DCXX=<compiler>
#         -DNINJA=<ninja> -DWORK=<scratch folder> [-DCASE=<name>] -P CheckLayersCatches.cmake
cmake_minimum_required(VERSION 3.20)

set(readme "`top` → `low`\n")
string(CONCAT top_cmake "cmake_minimum_required(VERSION 3.20)\nproject(Case CXX)\ninclude(${FACTS})\n"
       "include(early.cmake OPTIONAL)\nadd_subdirectory(src)\n")
string(CONCAT src_cmake
       "function(lib target folder)\n  file(GLOB sources CONFIGURE_DEPENDS \${folder}/*.cpp)\n  add_library(\${target} STATIC \${sources})\n"
       "  target_include_directories(\${target} PUBLIC \${CMAKE_CURRENT_SOURCE_DIR})\n"
       "  target_link_libraries(\${target} PUBLIC \${ARGN})\nendfunction()\n"
       "lib(vesk_top top vesk_low)\nlib(vesk_low low)\nadd_executable(box box.cpp)\n"
       "target_link_libraries(box PRIVATE vesk_low)\ninclude(case.cmake OPTIONAL)\n")
include(${CMAKE_CURRENT_LIST_DIR}/LayerCheckCases.cmake)
foreach(case IN LISTS layer_check_cases)
  string(REPLACE "|" ";" parts "${case}")
  list(POP_FRONT parts name expected build)
  if(DEFINED CASE AND NOT name STREQUAL CASE)
    continue()
  endif()
  set(ran TRUE)
  set(root ${WORK}/${name})
  file(REMOVE_RECURSE ${root})
  file(WRITE ${root}/README.md "${readme}")
  file(WRITE ${root}/CMakeLists.txt "${top_cmake}")
  file(WRITE ${root}/src/CMakeLists.txt "${src_cmake}")
  file(WRITE ${root}/src/top/Top.h "#include \"low/Low.h\"\n")
  file(WRITE ${root}/src/top/Top.cpp "#include \"top/Top.h\"\n")
  file(WRITE ${root}/src/low/Low.h "")
  file(WRITE ${root}/src/low/Low.cpp "#include \"low/Low.h\"\n")
  file(WRITE ${root}/src/box.cpp "#include \"low/Low.h\"\nint main() {}\n")
  set(later "")
  while(parts)
    list(POP_FRONT parts file text)
    if(file MATCHES "^\\+")
      list(APPEND later "${file}" "${text}")
    else()
      file(WRITE ${root}/${file} "${text}")
    endif()
  endwhile()
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${root} -B ${root}/build -G Ninja -DCMAKE_MAKE_PROGRAM=${NINJA}
                          -DCMAKE_CXX_COMPILER=${CXX}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${name}: the project does not configure: ${out}")
  endif()
  if(NOT build STREQUAL "none")
    set(targets "")
    if(NOT build STREQUAL "all")
      set(targets --target ${build})
    endif()
    execute_process(COMMAND ${CMAKE_COMMAND} --build ${root}/build ${targets} RESULT_VARIABLE rc
                    OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "${name}: the project does not build: ${out}")
    endif()
  endif()
  while(later)
    list(POP_FRONT later file text)
    string(SUBSTRING "${file}" 1 -1 file)
    file(WRITE ${root}/${file} "${text}")
  endwhile()
  execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${root} -DBUILD=${root}/build -DNINJA=${NINJA} -P ${CHECK} RESULT_VARIABLE rc
                  OUTPUT_VARIABLE out ERROR_VARIABLE out)
  # CMake wraps the lines of its messages.
  string(REGEX REPLACE "[ \n]+" " " out "${out}")
  if(NOT expected AND NOT rc EQUAL 0)
    message(FATAL_ERROR "${name}: the check refused a sound project: ${out}")
  elseif(expected AND (rc EQUAL 0 OR NOT out MATCHES "${expected}"))
    message(FATAL_ERROR "${name}: the check gave ${rc} and said: ${out}")
  endif()
  file(REMOVE_RECURSE ${root})
endforeach()
if(NOT ran)
  message(FATAL_ERROR "no case is called ${CASE}")
endif()
