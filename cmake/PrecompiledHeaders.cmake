# SPDX-License-Identifier: GPL-3.0-or-later
# Precompiled headers for the heavy third-party headers: Qt Widgets, QTest, GoogleTest.
# About a third of the build's compile time went into reading these again for every file.
#
# Each kind is compiled once, by a small object library of its own that has no definitions of
# its own: the compiler refuses a precompiled header when a macro defined while it was made is
# missing later, and the test targets define TESSIMAR_EXE and the like. Every target of the kind
# reuses it (the warning and sanitizer flags are the same for every target).
set(tessimar_pch_std <string> <vector> <algorithm> <cmath> <cstdint> <memory> <optional>
  <string_view> <utility> <functional> <chrono>)
set(tessimar_pch_qt <QApplication> <QWidget> <QLabel> <QAction> <QMenu> <QMenuBar> <QTimer>
  <QSettings> <QLineEdit> <QSlider> <QPainter> <QFile> <QDir> <QString> <QCheckBox>
  <QRadioButton> <QSpinBox> <QMessageBox> <QPushButton> <QStatusBar> <QStyle>)
set(tessimar_pch_headers_qt ${tessimar_pch_std} ${tessimar_pch_qt})
set(tessimar_pch_links_qt Qt6::Widgets)
set(tessimar_pch_headers_qt_test ${tessimar_pch_std} ${tessimar_pch_qt} <QTest> <gtest/gtest.h>)
set(tessimar_pch_links_qt_test Qt6::Widgets Qt6::Test GTest::gtest)
set(tessimar_pch_headers_gtest ${tessimar_pch_std} <gtest/gtest.h>)
set(tessimar_pch_links_gtest GTest::gtest)
set(tessimar_pch_source ${CMAKE_CURRENT_LIST_DIR}/PrecompiledHeaders.cpp)
set(tessimar_pch_program_source ${CMAKE_CURRENT_LIST_DIR}/PrecompiledHeadersMain.cpp)

function(tessimar_pch_owner_setup owner kind)
  target_link_libraries(${owner} PRIVATE ${tessimar_pch_links_${kind}} tessimar_warnings)
  target_precompile_headers(${owner} PRIVATE ${tessimar_pch_headers_${kind}})
endfunction()

# tessimar_precompiled_headers(KIND target...): KIND is qt, qt_test or gtest. A program's
# files are compiled as position-independent executable code and a library's as
# position-independent code, which the compiler tells apart, so each has its own owner: a
# program owner for programs, an object library for libraries. QTest's targets define
# QT_TESTCASE_BUILDDIR as their own folder, which the compiler also checks, so those share one
# within a folder only. The sanitizer tree builds the program's folders at -O1 and the tests' at
# -O0 (see the top CMakeLists.txt), and a header precompiled at one level is refused at the
# other, so each level has its own owners.
function(tessimar_precompiled_headers kind)
  get_directory_property(folder_options COMPILE_OPTIONS)
  set(level "")
  if(DEFINED tessimar_sanitizer_optimisation
      AND tessimar_sanitizer_optimisation IN_LIST folder_options)
    set(level "_optimised")
  endif()
  foreach(target IN LISTS ARGN)
    get_target_property(type ${target} TYPE)
    set(key ${kind}${level})
    if(kind STREQUAL "qt_test")
      string(MAKE_C_IDENTIFIER "${kind}${level}_${CMAKE_CURRENT_SOURCE_DIR}" key)
    endif()
    if(type STREQUAL "EXECUTABLE")
      set(owner tessimar_pch_${key}_program)
      if(NOT TARGET ${owner})
        add_executable(${owner} ${tessimar_pch_program_source})
        tessimar_pch_owner_setup(${owner} ${kind})
      endif()
    else()
      set(owner tessimar_pch_${key}_library)
      if(NOT TARGET ${owner})
        add_library(${owner} OBJECT ${tessimar_pch_source})
        tessimar_pch_owner_setup(${owner} ${kind})
      endif()
    endif()
    target_precompile_headers(${target} REUSE_FROM ${owner})
  endforeach()
endfunction()

# tessimar_precompiled_header_for_includers(target header): precompiles one heavy header (given
# as in an #include, e.g. <CLI/CLI.hpp>) for the target's own sources that include it, and leaves
# the others without it. For a header that costs seconds a file in code as well as in reading
# (CLI11 makes its option validators in every file that includes it), forcing it on the files
# that do not include it would cost more than the precompiling saves. The sources are read when
# CMake runs: a file that gains or loses the #include later still builds, only more slowly.
function(tessimar_precompiled_header_for_includers target header)
  target_precompile_headers(${target} PRIVATE ${header})
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  string(REGEX REPLACE "^<(.*)>$" "\\1" name "${header}")
  string(REPLACE "." "\\." name_pattern "${name}")
  foreach(source IN LISTS sources)
    if(NOT source MATCHES "\\.(cpp|cc|cxx)$")
      continue()
    endif()
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${source_dir} OUTPUT_VARIABLE path)
    set(includes_it FALSE)
    if(EXISTS ${path})
      file(STRINGS ${path} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]${name_pattern}[>\"]")
      if(lines)
        set(includes_it TRUE)
      endif()
    endif()
    if(NOT includes_it)
      set_source_files_properties(${source} TARGET_DIRECTORY ${target} PROPERTIES
        SKIP_PRECOMPILE_HEADERS ON)
    endif()
  endforeach()
endfunction()
