# One library per folder of src/, each naming the folders it may use: its
# target links them and nothing else, and its sources may include headers of
# its own folder and of those folders (and of what they use) only. A source
# that includes a folder its layer does not use stops the configuration, so
# the layer picture holds by construction (model cannot include print, nor
# print model).
#
#   zor_layer(model USES base input)   -> target zor_model from src/model/
function(zor_layer folder)
  cmake_parse_arguments(PARSE_ARGV 1 LAYER "" "" "USES")
  set(dir "${CMAKE_SOURCE_DIR}/src/${folder}")
  file(GLOB sources CONFIGURE_DEPENDS "${dir}/*.cpp")
  file(GLOB headers CONFIGURE_DEPENDS "${dir}/*.h")

  # The folders this layer may include: its own and, through each layer it
  # uses, everything that layer may include.
  set(allowed ${folder})
  foreach(used IN LISTS LAYER_USES)
    get_property(used_allowed GLOBAL PROPERTY ZOR_LAYER_ALLOWED_${used})
    if(NOT used_allowed)
      message(FATAL_ERROR "layer ${folder} uses ${used}, which is not (yet) a layer")
    endif()
    list(APPEND allowed ${used_allowed})
  endforeach()
  list(REMOVE_DUPLICATES allowed)
  set_property(GLOBAL PROPERTY ZOR_LAYER_ALLOWED_${folder} "${allowed}")

  foreach(file IN LISTS sources headers)
    file(STRINGS "${file}" includes REGEX "^#include \"[a-z_]+/")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^#include \"([a-z_]+)/.*" "\\1" included "${line}")
      if(NOT included IN_LIST allowed)
        file(RELATIVE_PATH shown "${CMAKE_SOURCE_DIR}" "${file}")
        message(FATAL_ERROR "${shown} includes ${included}/, which the ${folder} layer does not use "
                            "(it uses: ${allowed})")
      endif()
    endforeach()
  endforeach()

  if(sources)
    add_library(zor_${folder} STATIC ${sources})
    target_include_directories(zor_${folder} PUBLIC "${CMAKE_SOURCE_DIR}/src")
    foreach(used IN LISTS LAYER_USES)
      target_link_libraries(zor_${folder} PUBLIC zor_${used})
    endforeach()
  else()
    add_library(zor_${folder} INTERFACE)
    target_include_directories(zor_${folder} INTERFACE "${CMAKE_SOURCE_DIR}/src")
    foreach(used IN LISTS LAYER_USES)
      target_link_libraries(zor_${folder} INTERFACE zor_${used})
    endforeach()
  endif()
endfunction()
