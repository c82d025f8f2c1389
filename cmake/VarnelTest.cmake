# varnel_add_test(<name> SOURCES <files...> LIBS <targets...>)
# One Qt Test executable, linked against the library targets it tests, run by
# ctest on the offscreen platform so widget tests need no display.
function(varnel_add_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE Qt6::Test ${T_LIBS})
  add_test(NAME ${name} COMMAND ${name})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
    TIMEOUT ${T_TIMEOUT})
endfunction()

# varnel_add_arena_run(<test>): runs an existing test program again with a
# memory budget of 0, so every history page it makes comes from the page
# arena's file.
function(varnel_add_arena_run name)
  add_test(NAME ${name}_arena COMMAND ${name})
  set_tests_properties(${name}_arena PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;VARNEL_MEMORY_BUDGET=0"
    TIMEOUT 300)
endfunction()
