# SPDX-License-Identifier: MIT
# harkwell_add_test(): the one way a test joins CTest, whatever runs it.
#
#   harkwell_add_test(<name> <kind> LABEL <label>
#                     [SOURCES <file>...] [LIBRARIES <target>...] [OWN_MAIN]
#                     [ENVIRONMENT <VAR=value>...] [OWN_SETTINGS]
#                     [TIMEOUT <seconds>] [RUN_SERIAL] [SUFFIX <suffix>]
#                     [SKIP_RETURN_CODE <code>])
#
# <kind> is one of
#   GOOGLETEST                 builds program <name> from SOURCES; each case becomes a CTest
#                              test of its own (Suite.Case), listed after the build by
#                              gtest_discover_tests. GTest::gtest_main supplies main() unless
#                              OWN_MAIN says one of LIBRARIES does. SUFFIX registers the
#                              cases of an already built program once more, as Suite.Case<suffix>
#                              (the same cases in another environment).
#   QTTEST                     builds program <name> from SOURCES (QTEST_MAIN or
#                              QTEST_GUILESS_MAIN inside); one CTest test <name>.
#   QUICKTEST <program> <qml>  runs the Qt Quick Test program on one tst_*.qml file.
#   COMMAND <command>...       runs a command line: a script, a lint pass, a comparison.
#
# Every test runs offscreen on Qt Quick's software renderer, so no display or GPU is needed.
# OWN_SETTINGS gives the test a settings directory of its own (XDG_CONFIG_HOME), so tests that
# run side by side never see each other's stored preferences. The cases of one GoogleTest
# program share that directory, so they take a lock that keeps them from running at once.
include_guard(GLOBAL)
include(GoogleTest)

function(harkwell_add_test name kind)
  cmake_parse_arguments(PARSE_ARGV 2 arg "OWN_MAIN;OWN_SETTINGS;RUN_SERIAL"
    "LABEL;TIMEOUT;SUFFIX;SKIP_RETURN_CODE" "SOURCES;LIBRARIES;ENVIRONMENT")
  if(NOT arg_LABEL)
    message(FATAL_ERROR "harkwell_add_test(${name}): LABEL is required")
  endif()

  set(environment QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software ${arg_ENVIRONMENT})
  if(arg_OWN_SETTINGS)
    list(APPEND environment "XDG_CONFIG_HOME=${CMAKE_CURRENT_BINARY_DIR}/test-settings/${name}")
  endif()
  # Property names and values, each value one element (the environment's ";" escaped).
  string(REPLACE ";" "\\;" escaped_environment "${environment}")
  set(properties LABELS ${arg_LABEL} ENVIRONMENT "${escaped_environment}")
  if(arg_TIMEOUT)
    list(APPEND properties TIMEOUT ${arg_TIMEOUT})
  endif()
  if(arg_RUN_SERIAL)
    list(APPEND properties RUN_SERIAL TRUE)
  endif()
  if(DEFINED arg_SKIP_RETURN_CODE)
    list(APPEND properties SKIP_RETURN_CODE ${arg_SKIP_RETURN_CODE})
  endif()
  if(kind STREQUAL "GOOGLETEST" AND arg_OWN_SETTINGS)
    list(APPEND properties RESOURCE_LOCK "${name}-settings")
  endif()

  set(rerun FALSE)
  if(kind STREQUAL "GOOGLETEST" AND arg_SUFFIX AND TARGET ${name})
    set(rerun TRUE)
  endif()
  if((kind STREQUAL "GOOGLETEST" OR kind STREQUAL "QTTEST") AND NOT rerun)
    if(arg_UNPARSED_ARGUMENTS)
      message(FATAL_ERROR "harkwell_add_test(${name}): unexpected ${arg_UNPARSED_ARGUMENTS}")
    endif()
    if(NOT arg_SOURCES)
      message(FATAL_ERROR "harkwell_add_test(${name}): a ${kind} program needs SOURCES")
    endif()
    add_executable(${name} ${arg_SOURCES})
    target_link_libraries(${name} PRIVATE ${arg_LIBRARIES})
    harkwell_warnings(${name})
  endif()

  if(kind STREQUAL "GOOGLETEST")
    if(NOT rerun)
      if(arg_OWN_MAIN)
        target_link_libraries(${name} PRIVATE GTest::gtest)
      else()
        target_link_libraries(${name} PRIVATE GTest::gtest_main)
      endif()
    endif()
    # The cases are known only once the program is built. gtest_discover_tests' own
    # PROPERTIES option splits list values such as ENVIRONMENT, so the properties are set
    # by a script CTest runs after the discovered cases are added.
    set(test_list ${name}${arg_SUFFIX}_TESTS)
    string(MAKE_C_IDENTIFIER "${test_list}" test_list)
    if(arg_SUFFIX)
      gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_SUFFIX ${arg_SUFFIX} TEST_LIST ${test_list})
    else()
      gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_LIST ${test_list})
    endif()
    set(property_script "${CMAKE_CURRENT_BINARY_DIR}/${test_list}_properties.cmake")
    set(property_text "")
    foreach(item IN LISTS properties)
      string(REPLACE "\\;" ";" item "${item}")
      string(APPEND property_text " [==[${item}]==]")
    endforeach()
    file(WRITE ${property_script}
      "if(${test_list})\n"
      "  set_tests_properties(\${${test_list}} PROPERTIES${property_text})\n"
      "endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${property_script})
  elseif(kind STREQUAL "QTTEST")
    target_link_libraries(${name} PRIVATE Qt6::Test)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES ${properties})
  elseif(kind STREQUAL "QUICKTEST")
    list(LENGTH arg_UNPARSED_ARGUMENTS count)
    if(NOT count EQUAL 2)
      message(FATAL_ERROR "harkwell_add_test(${name}): QUICKTEST takes <program> <qml-file>")
    endif()
    list(GET arg_UNPARSED_ARGUMENTS 0 program)
    list(GET arg_UNPARSED_ARGUMENTS 1 qml_file)
    cmake_path(ABSOLUTE_PATH qml_file BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
    add_test(NAME ${name} COMMAND ${program} -input ${qml_file})
    set_tests_properties(${name} PROPERTIES ${properties})
  elseif(kind STREQUAL "COMMAND")
    if(NOT arg_UNPARSED_ARGUMENTS)
      message(FATAL_ERROR "harkwell_add_test(${name}): COMMAND needs a command line")
    endif()
    add_test(NAME ${name} COMMAND ${arg_UNPARSED_ARGUMENTS})
    set_tests_properties(${name} PROPERTIES ${properties})
  else()
    message(FATAL_ERROR "harkwell_add_test(${name}): unknown kind ${kind}; "
                        "use GOOGLETEST, QTTEST, QUICKTEST or COMMAND")
  endif()
endfunction()
