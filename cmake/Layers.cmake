# The layer table (src/layers.txt) as the build reads it: which layers a layer may use.
set(OSTRA_LAYER_TABLE ${PROJECT_SOURCE_DIR}/src/layers.txt)
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${OSTRA_LAYER_TABLE})

# out: the layers that layer may use, as the table lists them.
function(ostra_layer_uses layer out)
    file(STRINGS ${OSTRA_LAYER_TABLE} rows REGEX "^[a-z]")
    foreach(row IN LISTS rows)
        string(REGEX REPLACE "[ \t]+" ";" words "${row}")
        list(POP_FRONT words name)
        if(name STREQUAL layer)
            set(${out} ${words} PARENT_SCOPE)
            return()
        endif()
    endforeach()
    message(FATAL_ERROR "layer ${layer} is not in ${OSTRA_LAYER_TABLE}")
endfunction()

# Links target to the libraries of the layers that layer may use (those built here).
function(ostra_link_layer target layer)
    ostra_layer_uses(${layer} uses)
    foreach(used IN LISTS uses)
        if(TARGET ostra_${used})
            target_link_libraries(${target} PUBLIC ostra::${used})
        endif()
    endforeach()
endfunction()

# A library of one layer: every source file of its folder. Its uses come from the table.
function(ostra_add_layer layer)
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${layer}/*.cpp)
    add_library(ostra_${layer} STATIC ${sources} ${ARGN})
    add_library(ostra::${layer} ALIAS ostra_${layer})
    target_include_directories(ostra_${layer} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    ostra_link_layer(ostra_${layer} ${layer})
endfunction()
