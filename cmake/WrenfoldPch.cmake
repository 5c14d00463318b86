# Precompiled third-party headers for the test build (WRENFOLD_PCH, on in `make test`).
# GCC takes a precompiled header only where -fPIC (Qt brings it) and every macro defined when the
# header was made match, so there is one shared header per such set, built once by a host target:
#   test      GoogleTest, nlohmann/json and the standard library, for the tests without Qt
#   test_qt   the same and the common QtCore and QtGui headers, for the tests on Qt
#   code_qt   json and the Qt headers, for the product code on Qt
# A unit pays for the whole header even where it uses little of it (GCC instantiates the header's
# pending templates in every unit), so each set holds only what most of its units include; the
# product code without Qt gained nothing from json alone and has no header.
# The Qt sets define QT_NO_KEYWORDS in each user: the header needs one setting, ui and shell need
# this one (Listeners::emit), and no code uses the keywords. A target that cannot use its header
# fails to build (-Winvalid-pch under -Werror). scripts/lint-tidy leaves the header out, so every
# unit must still include what it uses.
option(WRENFOLD_PCH "Precompile the third-party headers of the tests and of the code on Qt" OFF)

# ccache caches a unit that uses a precompiled header only when told to overlook what it cannot
# see through the header: its #defines and __DATE__/__TIME__ (ccache manual, "Precompiled headers").
# Set here rather than in the Makefile, so that a plain `cmake --build` caches as well.
if(WRENFOLD_PCH AND CMAKE_CXX_COMPILER_LAUNCHER MATCHES "ccache")
  set(CMAKE_CXX_COMPILER_LAUNCHER env CCACHE_SLOPPINESS=pch_defines,time_macros ${CMAKE_CXX_COMPILER_LAUNCHER})
endif()

set(_wrenfold_pch_code_headers
  <algorithm> <chrono> <cstdint> <functional> <map> <memory> <optional> <string> <string_view>
  <utility> <vector> <nlohmann/json.hpp>)
set(_wrenfold_pch_test_headers <gmock/gmock.h> <gtest/gtest.h>)
# Not QGuiApplication: it turns qApp into a QGuiApplication cast, wrong in a unit that meant the
# QCoreApplication one. Not QtTest: it tests QT_GUI_LIB and QT_WIDGETS_LIB, which differ. Not
# QtQml or QtQuick: too few units use them to make up for what the others would pay.
set(_wrenfold_pch_qt_headers
  <QtCore/QCoreApplication> <QtCore/QDir> <QtCore/QFile> <QtCore/QObject> <QtCore/QPointer>
  <QtCore/QString> <QtCore/QTemporaryDir> <QtCore/QTimer> <QtCore/QVariant>
  <QtGui/QImage> <QtGui/QWindow>)

function(_wrenfold_pch_host set)
  set(host wrenfold_pch_${set})
  # A host compiles nothing of its own, but a target needs a source.
  set(stub ${PROJECT_BINARY_DIR}/pch/empty.cpp)
  file(CONFIGURE OUTPUT ${stub} CONTENT "")
  add_library(${host} OBJECT ${stub})
  wrenfold_warnings(${host})
  target_link_libraries(${host} PRIVATE nlohmann_json::nlohmann_json)
  target_precompile_headers(${host} PRIVATE ${_wrenfold_pch_code_headers})
  if(set MATCHES "^test")
    target_link_libraries(${host} PRIVATE GTest::gmock GTest::gtest)
    target_precompile_headers(${host} PRIVATE ${_wrenfold_pch_test_headers})
  endif()
  if(set MATCHES "_qt$")
    # Qt6::Core alone: every Qt user has QT_CORE_LIB, not every one QT_GUI_LIB. QtGui's headers
    # need only Qt's include folder, which Qt6::Core brings.
    target_link_libraries(${host} PRIVATE Qt6::Core)
    target_compile_definitions(${host} PRIVATE QT_NO_KEYWORDS)
    target_precompile_headers(${host} PRIVATE ${_wrenfold_pch_qt_headers})
  endif()
endfunction()

# Whether anything whose name matches `pattern` gives the target compile flags: its own links and,
# through them, their usage requirements. $<LINK_ONLY:...> entries (private links of static
# libraries) pass no flags on.
function(_wrenfold_compiles_with out target pattern)
  get_target_property(queue ${target} LINK_LIBRARIES)
  set(seen)
  while(queue)
    list(POP_FRONT queue item)
    if(item MATCHES "${pattern}")
      set(${out} TRUE PARENT_SCOPE)
      return()
    endif()
    if(NOT TARGET ${item} OR item IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${item})
    get_target_property(links ${item} INTERFACE_LINK_LIBRARIES)
    if(links)
      list(FILTER links EXCLUDE REGEX "^\\$<LINK_ONLY:")
      list(APPEND queue ${links})
    endif()
  endwhile()
  set(${out} FALSE PARENT_SCOPE)
endfunction()

function(_wrenfold_targets_in out dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    _wrenfold_targets_in(more ${sub})
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# wrenfold_precompile_headers(): gives every compiled target of the project its set's header.
# Called once, after every target and its links are known.
function(wrenfold_precompile_headers)
  if(NOT WRENFOLD_PCH)
    return()
  endif()
  foreach(set code_qt test test_qt)
    _wrenfold_pch_host(${set})
  endforeach()
  _wrenfold_targets_in(targets ${PROJECT_SOURCE_DIR})
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    # Qt's generated resource objects are data only, and keep Qt's own flags.
    get_target_property(resource ${target} _qt_resource_name)
    if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|OBJECT_LIBRARY)$" OR resource
       OR target MATCHES "^wrenfold_pch_")
      continue()
    endif()
    _wrenfold_compiles_with(test ${target} "^GTest::")
    _wrenfold_compiles_with(qt ${target} "^Qt6::")
    if(test AND qt)
      set(set test_qt)
    elseif(test)
      set(set test)
    elseif(qt)
      set(set code_qt)
    else()
      continue()
    endif()
    if(qt)
      target_compile_definitions(${target} PRIVATE QT_NO_KEYWORDS)
    endif()
    target_precompile_headers(${target} REUSE_FROM wrenfold_pch_${set})
  endforeach()
endfunction()
