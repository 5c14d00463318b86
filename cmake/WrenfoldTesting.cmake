find_package(GTest REQUIRED)
include(GoogleTest)

set(WRENFOLD_LSAN_SUPPRESSIONS ${PROJECT_SOURCE_DIR}/tests/lsan.supp)
set(WRENFOLD_RUN_HEADLESS ${PROJECT_SOURCE_DIR}/scripts/run-headless)
# A test never reaches the desktop's session bus, nor makes libdbus start one: a test without
# HEADLESS has no bus at all, as on a bare machine; run-headless gives its own.
set(WRENFOLD_NO_SESSION_BUS "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/wrenfold-tests-have-no-session-bus")

# wrenfold_add_test(NAME n LABEL layer SOURCES ... LIBS ... [HEADLESS] [TIMEOUT s])
# One CTest test per executable, labelled by layer. HEADLESS runs it under a private
# D-Bus session and a virtual display, for tests that need a real window system.
function(wrenfold_add_test)
  cmake_parse_arguments(T "HEADLESS" "NAME;LABEL;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  wrenfold_warnings(${T_NAME})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest)
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  if(T_HEADLESS)
    add_test(NAME ${T_NAME} COMMAND ${WRENFOLD_RUN_HEADLESS} $<TARGET_FILE:${T_NAME}>)
  else()
    add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  endif()
  set_tests_properties(${T_NAME} PROPERTIES
    LABELS ${T_LABEL}
    TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "${WRENFOLD_NO_SESSION_BUS};ASAN_OPTIONS=detect_leaks=1:abort_on_error=0;LSAN_OPTIONS=suppressions=${WRENFOLD_LSAN_SUPPRESSIONS};UBSAN_OPTIONS=print_stacktrace=1;QT_QPA_PLATFORM=offscreen;QT_QUICK_BACKEND=software")
endfunction()
