# One precompiled header, built once and reused by every library: the
# standard headers most units include. It holds nothing of Qt, GoogleTest or
# the program, so it changes nothing a unit of the program may see.
set(QV_PCH_STD_HEADERS
  <algorithm> <array> <cstdint> <cstdio> <cstdlib> <cstring> <functional>
  <map> <memory> <set> <sstream> <string> <string_view> <vector>)
add_library(qv_pch STATIC ${PROJECT_SOURCE_DIR}/cmake/pch.cpp)
target_precompile_headers(qv_pch PRIVATE ${QV_PCH_STD_HEADERS})
function(qv_use_pch NAME)
  target_precompile_headers(${NAME} REUSE_FROM qv_pch)
endfunction()

# Test programs spend most of their compile time in GoogleTest's and Qt's
# headers, the same for every unit. They get precompiled headers of their
# own: one for engine tests (the standard headers and GoogleTest) and one for
# window tests (those and the Qt Widgets and QtTest headers the tests use).
# Nothing of the program is in them, so editing the program never rebuilds
# them; a test still includes what it uses (a build without precompiled
# headers, -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON, shows what it forgot).
set(QV_PCH_TEST_HEADERS ${QV_PCH_STD_HEADERS}
  <chrono> <filesystem> <fstream> <optional> <random> <thread> <gtest/gtest.h>)
set(QV_PCH_WINDOW_TEST_HEADERS ${QV_PCH_TEST_HEADERS}
  <QAbstractButton> <QAction> <QApplication> <QCheckBox> <QComboBox> <QDialog>
  <QEventLoop> <QImage> <QKeyEvent> <QLabel> <QLineEdit> <QListWidget> <QMenu>
  <QMenuBar> <QMessageBox> <QMouseEvent> <QPainter> <QPointer> <QProcess>
  <QPushButton> <QScreen> <QString> <QTest> <QThread> <QTimer> <QWidget>)

# Precompiled headers for a test program NAME: shared with every test program
# of the same kind declared in the same folder (a precompiled header is used
# only with the compile flags it was made with, and Qt's test library defines
# the test's folders), its own elsewhere.
function(qv_test_pch NAME KIND)
  if(KIND STREQUAL "window")
    set(_headers ${QV_PCH_WINDOW_TEST_HEADERS})
  else()
    set(_headers ${QV_PCH_TEST_HEADERS})
  endif()
  string(MAKE_C_IDENTIFIER "${CMAKE_CURRENT_SOURCE_DIR}" _dir)
  get_property(_owner GLOBAL PROPERTY QV_TEST_PCH_${KIND}_${_dir})
  if(NOT _owner)
    set_property(GLOBAL PROPERTY QV_TEST_PCH_${KIND}_${_dir} ${NAME})
    target_precompile_headers(${NAME} PRIVATE ${_headers})
  else()
    target_precompile_headers(${NAME} REUSE_FROM ${_owner})
  endif()
endfunction()

# qv_module(NAME DIR <dir> [LIBS ...] [WIDGETS])
# Builds every .cpp directly inside DIR into a static library NAME.
# Files are globbed so a new unit needs no CMake edit; engines pass no WIDGETS.
function(qv_module NAME)
  cmake_parse_arguments(M "WIDGETS" "DIR" "LIBS" ${ARGN})
  file(GLOB _srcs CONFIGURE_DEPENDS ${M_DIR}/*.cpp ${M_DIR}/*.h)
  add_library(${NAME} STATIC ${_srcs})
  target_include_directories(${NAME} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${NAME} PUBLIC ${M_LIBS})
  if(M_WIDGETS)
    target_link_libraries(${NAME} PUBLIC Qt6::Widgets)
  endif()
  qv_use_pch(${NAME})
endfunction()

# qv_test(NAME DIR <dir> LIBS ... [ENV ...] [LABELS ...] [EIGHT_BIT_LOCALE]
#         [SANITIZED] [SOURCES ...])
# One GoogleTest executable per test folder; every *_test.cpp in DIR joins it
# (SOURCES names the files instead).
# EIGHT_BIT_LOCALE runs all of the program's tests again (NAME.latin1.0 to .3,
# label latin1) in an ISO-8859-1 locale, where <cctype> and the C library's
# case mapping take bytes above 0x7F for letters.
# The sanitizer build (QV_SANITIZE) runs the engine tests (EIGHT_BIT_LOCALE)
# and those marked SANITIZED: the code that reads what comes from outside
# (archives, listings, the program's text files, the protocols). Window tests
# are built there only on request and are not part of its suite; the target
# sanitized_tests builds what the suite runs.
function(qv_test NAME)
  cmake_parse_arguments(T "EIGHT_BIT_LOCALE;NO_SHUFFLED_RUN;SANITIZED" "DIR" "LIBS;ENV;LABELS;SOURCES"
                        ${ARGN})
  if(T_SOURCES)
    set(_srcs ${T_SOURCES})
  else()
    file(GLOB _srcs CONFIGURE_DEPENDS ${T_DIR}/*_test.cpp ${T_DIR}/*.h ${T_DIR}/testutil*.cpp)
  endif()
  if(NOT _srcs)
    return()
  endif()
  add_executable(${NAME} ${_srcs} ${PROJECT_SOURCE_DIR}/tests/testutil/userlocale.cpp)
  target_link_libraries(${NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  target_include_directories(${NAME} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(${NAME} PRIVATE
    QV_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    QV_BINARY_DIR="${CMAKE_BINARY_DIR}"
    QV_FIXTURES_DIR="${PROJECT_SOURCE_DIR}/../shared/fixtures")
  if("Qt6::Test" IN_LIST T_LIBS)
    qv_test_pch(${NAME} window)
  else()
    qv_test_pch(${NAME} engine)
  endif()
  if(QV_SANITIZE)
    if(NOT T_EIGHT_BIT_LOCALE AND NOT T_SANITIZED)
      set_target_properties(${NAME} PROPERTIES EXCLUDE_FROM_ALL ON)
      return()
    endif()
    set_property(GLOBAL APPEND PROPERTY QV_SANITIZED_TESTS ${NAME})
  endif()
  # Tests run through env(1) with the locale, zone and display they rely on;
  # the same launcher serves test discovery.
  if(QV_SANITIZE)
    # Findings end the test with an error; leaks that live in the system's
    # libraries (font configuration, locale data) are not ours to mend.
    list(APPEND T_ENV
      "ASAN_OPTIONS=abort_on_error=0:detect_stack_use_after_return=1"
      "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
      "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0")
  endif()
  set_property(TARGET ${NAME} PROPERTY CROSSCOMPILING_EMULATOR /usr/bin/env TZ=UTC LC_ALL=C.UTF-8 ${T_ENV})
  gtest_discover_tests(${NAME}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS "${T_LABELS}")
  if(NOT T_NO_SHUFFLED_RUN)
    # The whole program once more, its tests in a random order (the seed is
    # printed for a rerun): state one test leaves behind shows as another's
    # failure.
    add_test(NAME ${NAME}.shuffled
      COMMAND /usr/bin/env TZ=UTC LC_ALL=C.UTF-8 ${T_ENV} $<TARGET_FILE:${NAME}>
              --gtest_shuffle --gtest_random_seed=0)
    set_tests_properties(${NAME}.shuffled PROPERTIES LABELS "${T_LABELS};shuffled" COST 200)
  endif()
  if(T_EIGHT_BIT_LOCALE)
    # A process for each test would cost more than the tests' own work; a
    # single one would keep the suite waiting for the program's slowest
    # tests in a row. GoogleTest's shards split the tests into four runs.
    foreach(_shard RANGE 3)
      add_test(NAME ${NAME}.latin1.${_shard}
        COMMAND /usr/bin/env TZ=UTC LC_ALL=en_US.ISO-8859-1 GTEST_TOTAL_SHARDS=4 GTEST_SHARD_INDEX=${_shard}
                ${T_ENV} $<TARGET_FILE:${NAME}>)
      set_tests_properties(${NAME}.latin1.${_shard} PROPERTIES LABELS "${T_LABELS};latin1" COST 100)
    endforeach()
  endif()
endfunction()
