# Every test runs in a home of its own in the build tree, emptied before each
# run: HOME and the XDG folders point there, so no test reads or writes the
# user's own folders (~/.cache/varnel for the history, ~/.local/share/varnel
# for store files, the runtime folder's published ports).
function(varnel_hermetic_test test program environment timeout)
  set(home ${CMAKE_CURRENT_BINARY_DIR}/${test}.home)
  add_test(NAME ${test}
    COMMAND sh -c "rm -rf \"$1\" && mkdir -p -m 0700 \"$1/cache\" \"$1/data\" \"$1/config\" \"$1/runtime\" && exec \"$0\""
            $<TARGET_FILE:${program}> ${home})
  set_tests_properties(${test} PROPERTIES
    ENVIRONMENT "${environment};HOME=${home};XDG_CACHE_HOME=${home}/cache;XDG_DATA_HOME=${home}/data;XDG_CONFIG_HOME=${home}/config;XDG_RUNTIME_DIR=${home}/runtime"
    TIMEOUT ${timeout})
endfunction()

# varnel_add_test(<name> SOURCES <files...> LIBS <targets...>)
# One Qt Test executable, linked against the library targets it tests, run by
# ctest on the offscreen platform so widget tests need no display.
function(varnel_add_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE Qt6::Test ${T_LIBS})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  varnel_hermetic_test(${name} ${name} "QT_QPA_PLATFORM=offscreen" ${T_TIMEOUT})
endfunction()

# varnel_add_arena_run(<test>): runs an existing test program again with a
# memory budget of 0, so every history page it makes comes from the page
# arena's file.
function(varnel_add_arena_run name)
  varnel_hermetic_test(${name}_arena ${name} "QT_QPA_PLATFORM=offscreen;VARNEL_MEMORY_BUDGET=0" 300)
endfunction()
