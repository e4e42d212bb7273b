# The layers of the build. Every folder of src/ and of tools/ is a layer that
# names the layers it uses; its sources and headers may include headers of
# its own folder and of the layers it may use (those it names and, through
# each of them, what that one may use) only. An include that climbs to a
# higher layer or reaches sideways stops the configuration, naming the file,
# and so does a folder of src/ or tools/ that no layer declares. At the end
# of the configuration every target whose sources lie in a layer's folder
# is checked to link only targets of the layers its layer may use. The layer
# picture holds by construction (model cannot include print, nor print
# model; planning cannot include risk nor link zorrisk).
#
#   zor_layer(model USES base input)      src/model/; builds zor_model from
#                                         its sources, linking zor_base and
#                                         zor_input
#   zor_layer(planning USES driver ...)   src/planning/, which has its own
#                                         CMakeLists.txt: that file builds
#                                         the folder's targets, checked here
#   zor_layer(tools/zorplan USES ...)     tools/zorplan/ (its targets are
#                                         built by tools/CMakeLists.txt);
#                                         its headers are included as
#                                         "zorplan/...", the layer's name
#   zor_check_layers()                    after the last declaration: checks
#                                         every include and every folder,
#                                         and the links once all targets
#                                         are made
#
# A layer names only layers declared before it, so the layers cannot form a
# cycle. The declared layers are written to ${CMAKE_BINARY_DIR}/zor_layers.txt
# (one line a layer: name|folder|the layers it names|the layers it may use,
# the lists joined by commas) for the tests that compare them with docs/architecture.md and plant
# forbidden includes.

function(zor_layer declared)
  cmake_parse_arguments(PARSE_ARGV 1 LAYER "" "" "USES")
  if(LAYER_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "zor_layer(${declared}): unexpected ${LAYER_UNPARSED_ARGUMENTS}")
  endif()
  if(declared MATCHES "^tools/([a-z_]+)$")
    set(name "${CMAKE_MATCH_1}")
    set(folder "${declared}")
  elseif(declared MATCHES "^[a-z_]+$")
    set(name "${declared}")
    set(folder "src/${declared}")
  else()
    message(FATAL_ERROR "zor_layer(${declared}): a layer is a folder of src/ (its name) or tools/NAME")
  endif()
  if(NOT IS_DIRECTORY "${CMAKE_SOURCE_DIR}/${folder}")
    message(FATAL_ERROR "zor_layer(${declared}): there is no folder ${folder}")
  endif()
  get_property(layers GLOBAL PROPERTY ZOR_LAYERS)
  if(name IN_LIST layers)
    message(FATAL_ERROR "zor_layer(${declared}): the layer ${name} is declared twice")
  endif()

  # The layers this one may use: its own and, through each layer it names,
  # everything that layer may use.
  set(allowed ${name})
  foreach(used IN LISTS LAYER_USES)
    if(NOT used IN_LIST layers)
      message(FATAL_ERROR "layer ${name} uses ${used}, which is not (yet) a layer")
    endif()
    get_property(used_allowed GLOBAL PROPERTY ZOR_LAYER_ALLOWED_${used})
    list(APPEND allowed ${used_allowed})
  endforeach()
  list(REMOVE_DUPLICATES allowed)
  set_property(GLOBAL APPEND PROPERTY ZOR_LAYERS ${name})
  set_property(GLOBAL PROPERTY ZOR_LAYER_FOLDER_${name} "${folder}")
  set_property(GLOBAL PROPERTY ZOR_LAYER_USES_${name} "${LAYER_USES}")
  set_property(GLOBAL PROPERTY ZOR_LAYER_ALLOWED_${name} "${allowed}")

  # A folder of src/ without a CMakeLists.txt of its own is one library of
  # its sources, linking the layers it names and nothing else.
  if(folder MATCHES "^src/" AND NOT EXISTS "${CMAKE_SOURCE_DIR}/${folder}/CMakeLists.txt")
    file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/${folder}/*.cpp")
    if(sources)
      add_library(zor_${name} STATIC ${sources})
      set(scope PUBLIC)
    else()
      add_library(zor_${name} INTERFACE)
      set(scope INTERFACE)
    endif()
    target_include_directories(zor_${name} ${scope} "${CMAKE_SOURCE_DIR}/src")
    set_property(TARGET zor_${name} PROPERTY ZOR_LAYER ${name})
    foreach(used IN LISTS LAYER_USES)
      target_link_libraries(zor_${name} ${scope} zor_${used})
    endforeach()
  endif()
endfunction()

# Checks every source and header of every declared layer (below its folder,
# at any depth) and that every folder of src/ and tools/ is declared.
function(zor_check_layers)
  get_property(layers GLOBAL PROPERTY ZOR_LAYERS)

  # Every folder of src/ and tools/ is a layer.
  file(GLOB entries LIST_DIRECTORIES true "${CMAKE_SOURCE_DIR}/src/*" "${CMAKE_SOURCE_DIR}/tools/*")
  set(declared_folders "")
  foreach(name IN LISTS layers)
    get_property(folder GLOBAL PROPERTY ZOR_LAYER_FOLDER_${name})
    list(APPEND declared_folders "${folder}")
  endforeach()
  foreach(entry IN LISTS entries)
    if(IS_DIRECTORY "${entry}")
      file(RELATIVE_PATH folder "${CMAKE_SOURCE_DIR}" "${entry}")
      if(NOT folder IN_LIST declared_folders)
        message(FATAL_ERROR "${folder}/ is no layer: declare it with zor_layer() in the top CMakeLists.txt, "
                            "naming the layers it uses")
      endif()
    endif()
  endforeach()

  # A quoted include that starts with a folder ("model/x.h", "../x.h"). A
  # folder that is no layer (a library's "nlohmann/json.hpp") is left to
  # the compiler; one that climbs out of the layer's folder ("../") is not.
  set(include_line "^[ \t]*#[ \t]*include[ \t]*\"[A-Za-z0-9_.]+/")
  set(listing "")
  foreach(name IN LISTS layers)
    get_property(folder GLOBAL PROPERTY ZOR_LAYER_FOLDER_${name})
    get_property(uses GLOBAL PROPERTY ZOR_LAYER_USES_${name})
    get_property(allowed GLOBAL PROPERTY ZOR_LAYER_ALLOWED_${name})
    string(REPLACE ";" "," uses_listed "${uses}")
    string(REPLACE ";" "," allowed_listed "${allowed}")
    string(APPEND listing "${name}|${folder}|${uses_listed}|${allowed_listed}\n")
    file(GLOB_RECURSE files CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/${folder}/*.cpp" "${CMAKE_SOURCE_DIR}/${folder}/*.h")
    foreach(file IN LISTS files)
      file(STRINGS "${file}" includes REGEX "${include_line}")
      foreach(line IN LISTS includes)
        string(REGEX MATCH "\"[A-Za-z0-9_.]+/" included "${line}")
        string(REGEX REPLACE "^\"(.*)/$" "\\1" included "${included}")
        if((included IN_LIST layers OR included STREQUAL "..") AND NOT included IN_LIST allowed)
          file(RELATIVE_PATH shown "${CMAKE_SOURCE_DIR}" "${file}")
          string(REPLACE ";" ", " may_use "${allowed}")
          message(FATAL_ERROR "${shown} includes ${included}/, which the ${name} layer does not use "
                              "(it may use: ${may_use})")
        endif()
      endforeach()
    endforeach()
  endforeach()
  # The links are known once every folder has made its targets.
  cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL zor_check_layer_links)
  file(WRITE "${CMAKE_BINARY_DIR}/zor_layers.txt.new" "${listing}")
  configure_file("${CMAKE_BINARY_DIR}/zor_layers.txt.new" "${CMAKE_BINARY_DIR}/zor_layers.txt" COPYONLY)
endfunction()

# The layer of a target: the one it was made for by zor_layer(), else the
# layer whose folder holds its sources (those generated in the build tree
# aside); "" for a target of no layer (the tests', the benchmarks', the
# page's, or a library's that stands for others, as zor_report_program).
function(zor_target_layer target out)
  get_property(layer TARGET ${target} PROPERTY ZOR_LAYER)
  if(layer)
    set(${out} "${layer}" PARENT_SCOPE)
    return()
  endif()
  get_property(layers GLOBAL PROPERTY ZOR_LAYERS)
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  set(found "")
  foreach(source IN LISTS sources)
    if(source MATCHES "^\\$<")
      continue()
    endif()
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${source_dir}" NORMALIZE OUTPUT_VARIABLE path)
    cmake_path(IS_PREFIX CMAKE_BINARY_DIR "${path}" generated)
    if(generated)
      continue()
    endif()
    set(of "")
    foreach(name IN LISTS layers)
      get_property(folder GLOBAL PROPERTY ZOR_LAYER_FOLDER_${name})
      cmake_path(SET folder_path NORMALIZE "${CMAKE_SOURCE_DIR}/${folder}")
      cmake_path(IS_PREFIX folder_path "${path}" inside)
      if(inside)
        set(of "${name}")
      endif()
    endforeach()
    if(NOT of STREQUAL "" AND NOT found STREQUAL "" AND NOT of STREQUAL found)
      message(FATAL_ERROR "target ${target} has sources in two layers, ${found} and ${of}")
    endif()
    if(NOT of STREQUAL "")
      set(found "${of}")
    endif()
  endforeach()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

# The layers a target stands for when linked: its own, or, for a library
# of no layer that only links others (zor_report_program), theirs.
function(zor_linked_layers target out)
  zor_target_layer(${target} layer)
  if(NOT layer STREQUAL "")
    set(${out} "${layer}" PARENT_SCOPE)
    return()
  endif()
  get_target_property(type ${target} TYPE)
  get_target_property(imported ${target} IMPORTED)
  set(found "")
  if(type STREQUAL "INTERFACE_LIBRARY" AND NOT imported)
    get_target_property(links ${target} INTERFACE_LINK_LIBRARIES)
    foreach(link IN LISTS links)
      if(TARGET "${link}")
        zor_linked_layers(${link} more)
        list(APPEND found ${more})
      endif()
    endforeach()
  endif()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

# Every target of a layer links only targets of the layers it may use (the
# libraries of no layer, as SQLite's or cairo's, are its own business).
function(zor_check_layer_links)
  set(dirs "${CMAKE_SOURCE_DIR}")
  set(targets "")
  while(dirs)
    list(POP_FRONT dirs dir)
    get_property(made DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
    get_property(below DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
    list(APPEND targets ${made})
    list(APPEND dirs ${below})
  endwhile()
  foreach(target IN LISTS targets)
    zor_target_layer(${target} layer)
    if(layer STREQUAL "")
      continue()
    endif()
    get_property(allowed GLOBAL PROPERTY ZOR_LAYER_ALLOWED_${layer})
    get_target_property(links ${target} LINK_LIBRARIES)
    get_target_property(interface_links ${target} INTERFACE_LINK_LIBRARIES)
    foreach(link IN LISTS links interface_links)
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" link "${link}")
      if(NOT TARGET "${link}")
        continue()
      endif()
      zor_linked_layers(${link} linked)
      foreach(used IN LISTS linked)
        if(NOT used IN_LIST allowed)
          string(REPLACE ";" ", " may_use "${allowed}")
          message(FATAL_ERROR "target ${target} of the ${layer} layer links ${link}, of the ${used} layer, "
                              "which the ${layer} layer does not use (it may use: ${may_use})")
        endif()
      endforeach()
    endforeach()
  endforeach()
endfunction()
