# zelvanto_test(NAME SOURCES ... LIBS ... LABELS area kind [threads])
# One GoogleTest program; every test case runs as its own CTest test, in a process of
# its own with a private HOME, XDG_CONFIG_HOME, TMPDIR and registry root (tests/support).
function(zelvanto_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE zelvanto_test_main ${ARG_LIBS})
  zelvanto_warnings(${name})
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS "${ARG_LABELS}"
  )
endfunction()
