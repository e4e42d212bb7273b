# Copies the source tree to WORK and configures the copy: clean, it
# configures; with an include of a layer it may not use planted in one
# layer's folder at a time (in the forms an include may be written in), with
# a folder that no layer declares, and with a target that links a layer its
# own may not use, the configuration fails and names the planted file,
# folder or target. The copy is configured without the tools and
# the benchmarks (the layer check reads every folder either way), so that no
# npm package is needed.
#   cmake -DSOURCE=... -DBINARY=... -DWORK=... -DGENERATOR=... -DCXX=... -P planted_includes.cmake
cmake_minimum_required(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/layer_list.cmake")
foreach(setting SOURCE BINARY WORK GENERATOR CXX)
  if(NOT DEFINED ${setting})
    message(FATAL_ERROR "planted_includes.cmake needs -D${setting}=...")
  endif()
endforeach()

set(tree "${WORK}/tree")
set(build "${WORK}/build")
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${tree}")
file(REAL_PATH "${BINARY}" binary_real)
file(GLOB entries LIST_DIRECTORIES true "${SOURCE}/*")
foreach(entry IN LISTS entries)
  get_filename_component(name "${entry}" NAME)
  file(REAL_PATH "${entry}" entry_real)
  # Not the build trees, the fuzzers' output nor the repository.
  if(name MATCHES "^(build.*|fuzz-out|\\.git)$" OR entry_real STREQUAL binary_real)
    continue()
  endif()
  file(COPY "${entry}" DESTINATION "${tree}" PATTERN node_modules EXCLUDE)
endforeach()

# Configures the copy: sets configured to TRUE or FALSE and said to what
# it printed.
macro(configure_copy)
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -S "${tree}" -B "${build}" -G "${GENERATOR}" "-DCMAKE_CXX_COMPILER=${CXX}"
            -DZOR_BUILD_TOOLS=OFF -DZOR_BUILD_BENCH=OFF
    RESULT_VARIABLE status
    OUTPUT_VARIABLE said_out
    ERROR_VARIABLE said_err)
  set(said "${said_out}${said_err}")
  # The messages are wrapped at spaces: one line to search.
  string(REGEX REPLACE "[ \t\r\n]+" " " said "${said}")
  if(status EQUAL 0)
    set(configured TRUE)
  else()
    set(configured FALSE)
  endif()
endmacro()

set(failures "")
configure_copy()
if(NOT configured)
  message(FATAL_ERROR "the clean copy does not configure:\n${said}")
endif()
read_layer_list("${build}/zor_layers.txt" layer)

# After a configuration of a planted copy: a failure unless it failed with a
# message that holds `expected`.
macro(note_refusal planted expected)
  if(configured)
    list(APPEND failures "${planted}: the configuration did not fail")
  else()
    string(FIND "${said}" "${expected}" at)
    if(at EQUAL -1)
      list(APPEND failures "${planted}: the configuration failed without saying \"${expected}\": ${said}")
    endif()
  endif()
endmacro()

# Plants `text` as `file` (relative to the copy), configures and expects the
# configuration to fail with a message that holds `expected`.
function(expect_refused file text expected)
  get_filename_component(dir "${tree}/${file}" DIRECTORY)
  set(made_dir FALSE)
  if(NOT IS_DIRECTORY "${dir}")
    file(MAKE_DIRECTORY "${dir}")
    set(made_dir TRUE)
  endif()
  file(WRITE "${tree}/${file}" "${text}")
  configure_copy()
  if(made_dir)
    file(REMOVE_RECURSE "${dir}")
  else()
    file(REMOVE "${tree}/${file}")
  endif()
  note_refusal("${file} (${text})" "${expected}")
  set(failures "${failures}" PARENT_SCOPE)
endfunction()

# Each layer in turn: an include of the highest layer it may not use.
set(forms "#include \"@\"" "  #  include \"@\"" "#include\t\"@\" // planted")
set(turn 0)
set(planted 0)
foreach(name IN LISTS layer_NAMES)
  set(forbidden "")
  foreach(other IN LISTS layer_NAMES)
    if(NOT other IN_LIST layer_ALLOWED_${name})
      set(forbidden "${other}")
    endif()
  endforeach()
  if(forbidden STREQUAL "")
    message(STATUS "${name} may use every other layer: no include of it is forbidden")
    continue()
  endif()
  list(LENGTH forms count)
  math(EXPR form_index "${turn} % ${count}")
  list(GET forms ${form_index} form)
  string(REPLACE "@" "${forbidden}/planted.h" line "${form}")
  set(file "${layer_FOLDER_${name}}/planted_back_edge.h")
  expect_refused("${file}" "${line}\n" "${file} includes ${forbidden}/, which the ${name} layer does not use")
  math(EXPR turn "${turn} + 1")
  math(EXPR planted "${planted} + 1")
endforeach()
list(LENGTH layer_NAMES count)
message(STATUS "planted a forbidden include in ${planted} of ${count} layers")
if(planted EQUAL 0)
  list(APPEND failures "no layer had a forbidden include to plant")
endif()

# A source in a folder below a layer's, an include that climbs out of its
# folder, and folders no layer declares.
expect_refused("src/model/below/planted.cpp" "#include \"print/planted.h\"\n"
               "src/model/below/planted.cpp includes print/, which the model layer does not use")
expect_refused("src/print/planted.cpp" "#include \"../model/planted.h\"\n"
               "src/print/planted.cpp includes ../, which the print layer does not use")
expect_refused("src/undeclared/planted.cpp" "int planted;\n" "src/undeclared/ is no layer")
expect_refused("tools/undeclared/planted.cpp" "int planted;\n" "tools/undeclared/ is no layer")

# Links to a layer that may not be used, by a folder's own CMakeLists.txt and
# by the top one (a target zor_layer() made).
function(expect_link_refused file text expected)
  file(READ "${tree}/${file}" kept)
  file(APPEND "${tree}/${file}" "${text}")
  configure_copy()
  file(WRITE "${tree}/${file}" "${kept}")
  note_refusal("${file} (${text})" "${expected}")
  set(failures "${failures}" PARENT_SCOPE)
endfunction()
expect_link_refused("src/textcodes/CMakeLists.txt" "target_link_libraries(zortextcodes PRIVATE zorrisk)\n"
                    "target zortextcodes of the textcodes layer links zorrisk, of the risk layer")
expect_link_refused("src/planfile/CMakeLists.txt" "target_link_libraries(zorplanfile PUBLIC zor_report_program)\n"
                    "target zorplanfile of the planfile layer links zor_report_program, of the driver layer")
expect_link_refused("CMakeLists.txt" "target_link_libraries(zor_input PUBLIC zor_model)\n"
                    "target zor_input of the input layer links zor_model, of the model layer")

# With every plant gone, the copy configures again.
configure_copy()
if(NOT configured)
  list(APPEND failures "the copy does not configure again once the plants are gone: ${said}")
endif()
if(failures)
  string(REPLACE ";" "\n" shown "${failures}")
  message(FATAL_ERROR "${shown}")
endif()
file(REMOVE_RECURSE "${WORK}")
