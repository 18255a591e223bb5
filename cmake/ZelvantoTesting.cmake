# zelvanto_test(NAME [QT] [HOST_PROGRAM] SOURCES ... LIBS ... LABELS area kind [threads])
# One GoogleTest program; every test case runs as its own CTest test, in a process of
# its own with a private HOME, XDG_CONFIG_HOME, TMPDIR and registry root (tests/support).
# QT: a widget test, whose main also creates the QApplication.
# HOST_PROGRAM: the program plays the host program and exports its version symbol
# ("16.1.0.1628", tests/support/HostProgramVersion.cpp).
function(zelvanto_test name)
  cmake_parse_arguments(ARG "QT;HOST_PROGRAM" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  if(ARG_HOST_PROGRAM)
    target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/HostProgramVersion.cpp)
    set_target_properties(${name} PROPERTIES ENABLE_EXPORTS ON)
  endif()
  if(ARG_QT)
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
    target_link_libraries(${name} PRIVATE zelvanto_test_main_qt ${ARG_LIBS})
  else()
    target_link_libraries(${name} PRIVATE zelvanto_test_main ${ARG_LIBS})
  endif()
  zelvanto_warnings(${name})
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    TEST_LIST ${name}_TESTS
  )
  # The discovery passes properties on as a flat list, which keeps only one label; so the
  # labels are set by a script that CTest runs after the discovery's own.
  set(label_script "${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake")
  file(WRITE "${label_script}"
    "if(${name}_TESTS)\n  set_tests_properties(\${${name}_TESTS} PROPERTIES LABELS \"${ARG_LABELS}\")\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${label_script}")
endfunction()
