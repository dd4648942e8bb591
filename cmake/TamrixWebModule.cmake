# tamrix_add_web_module(<target> SOURCES <file>... LIBRARIES <lib>...)
#
# A shipped plug-in as emscripten builds it: the same sources and libraries, and the same three
# exports underneath, behind the JavaScript of web/plugin_module.js.in. The module and its .wasm land
# in TAMRIX_WEB_DIR as <target>.mjs and <target>.wasm, beside the playground page.
#
# emcc makes an ES module of its own factory when it writes a .mjs file, and that module's default
# export would be the factory; so it writes a classic script, to which our module code is appended
# outside the factory, and the result is copied under the .mjs name.
set(TAMRIX_WEB_DIR ${CMAKE_BINARY_DIR})
set(TAMRIX_WEB_MODULE_FLAGS
  # One factory a module, found by our code alone: the page and node load the .wasm themselves.
  -sMODULARIZE=1 -sEXPORT_NAME=createTamrixCore -sENVIRONMENT=web,worker -sFILESYSTEM=0
  # A text of some hundred MB, and a result as long as a plug-in may return, fit; a malloc that
  # cannot grow the memory gives NULL, as it does natively, so the plug-in returns no result.
  -sALLOW_MEMORY_GROWTH=1 -sMAXIMUM_MEMORY=2GB -sABORTING_MALLOC=0)

function(tamrix_add_web_module target)
  cmake_parse_arguments(MODULE "" "" "SOURCES;LIBRARIES" ${ARGN})
  add_executable(${target} ${MODULE_SOURCES})
  target_link_libraries(${target} PRIVATE ${MODULE_LIBRARIES} tamrix_contract)
  target_compile_definitions(${target} PRIVATE TAMRIX_BUILDING_PLUGIN)
  # The contract's exports, and the heap's two functions through which the text goes in.
  tamrix_contract_exports("${TAMRIX_CONTRACT_HEADER}" exports)
  list(TRANSFORM exports REPLACE "^(.*)@.*$" "_\\1")
  list(APPEND exports _malloc _free)
  list(JOIN exports "," exports)
  set(api ${CMAKE_CURRENT_BINARY_DIR}/${target}_module.js)
  set(TAMRIX_WASM_FILE ${target}.wasm)
  set(TAMRIX_MODULE_FILE ${target}.mjs)
  configure_file(${PROJECT_SOURCE_DIR}/web/plugin_module.js.in ${api} @ONLY)
  target_link_options(${target} PRIVATE ${TAMRIX_WEB_MODULE_FLAGS} -sEXPORTED_FUNCTIONS=${exports}
                      "SHELL:--extern-post-js ${api}")
  set_target_properties(${target} PROPERTIES SUFFIX .js LINK_DEPENDS ${api})

  set(built $<TARGET_FILE_DIR:${target}>/${target})
  set(module ${TAMRIX_WEB_DIR}/${target}.mjs)
  set(wasm ${TAMRIX_WEB_DIR}/${target}.wasm)
  add_custom_command(OUTPUT ${module} ${wasm}
    COMMAND ${CMAKE_COMMAND} -E copy ${built}.js ${module}
    COMMAND ${CMAKE_COMMAND} -E copy ${built}.wasm ${wasm}
    DEPENDS ${target} VERBATIM)
  add_custom_target(${target}_module ALL DEPENDS ${module} ${wasm})
endfunction()
