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

# qv_module(NAME DIR <dir> [GROUPS <subdir>...] [LIBS ...] [WIDGETS])
# Builds every .cpp directly inside DIR, and inside each GROUPS subfolder of
# it, into a static library NAME. The groups sort a large layer's files by
# concern; they are part of the layer, not layers of their own. Files are
# globbed so a new unit needs no CMake edit; engines pass no WIDGETS.
function(qv_module NAME)
  cmake_parse_arguments(M "WIDGETS" "DIR" "LIBS;GROUPS" ${ARGN})
  set(_globs ${M_DIR}/*.cpp ${M_DIR}/*.h)
  foreach(_group ${M_GROUPS})
    list(APPEND _globs ${M_DIR}/${_group}/*.cpp ${M_DIR}/${_group}/*.h)
  endforeach()
  file(GLOB _srcs CONFIGURE_DEPENDS ${_globs})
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
# Each GoogleTest suite is one CTest test (NAME.Suite); the whole program runs
# once more in a shuffled order (NAME.shuffled, label shuffled).
# EIGHT_BIT_LOCALE takes that shuffled run in an ISO-8859-1 locale (label
# latin1 too), where <cctype> and the C library's case mapping take bytes
# above 0x7F for letters.
# The sanitizer build (QV_SANITIZE) runs the engine tests (EIGHT_BIT_LOCALE)
# and those marked SANITIZED: the code that reads what comes from outside
# (archives, listings, the program's text files, the protocols). Window tests
# are built there only on request and are not part of its suite; the target
# sanitized_tests builds what the suite runs.
function(qv_test NAME)
  cmake_parse_arguments(T "EIGHT_BIT_LOCALE;NO_SHUFFLED_RUN;SANITIZED" "DIR"
                        "LIBS;ENV;LABELS;SOURCES;SERIAL_SUITES"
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
  # Test code is built without optimisation (the program's code it calls
  # keeps the build's), eight test files to a unit: their compile time is
  # mostly GoogleTest's and Qt's templates, instantiated once per unit. A
  # helper of one test file must not share its name with another's in the
  # same folder (the build says so when it does); -DQV_TEST_UNITY=OFF
  # builds each file alone.
  target_compile_options(${NAME} PRIVATE -O0)
  if(QV_TEST_UNITY)
    set_target_properties(${NAME} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  endif()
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
  set(_launcher /usr/bin/env TZ=UTC LC_ALL=C.UTF-8 ${T_ENV})
  # One test for each GoogleTest suite, listed from the built program when
  # CTest starts (cmake/QvTestSuites.cmake), again whenever the program is
  # newer than the list.
  set(_suites "${CMAKE_CURRENT_BINARY_DIR}/${NAME}_suites.cmake")
  set(_include "${CMAKE_CURRENT_BINARY_DIR}/${NAME}_include.cmake")
  file(GENERATE OUTPUT "${_include}" CONTENT
"set(QV_TEST_NAME [==[${NAME}]==])
set(QV_TEST_PROGRAM [==[$<TARGET_FILE:${NAME}>]==])
set(QV_TEST_LAUNCHER [==[${_launcher}]==])
set(QV_TEST_LABELS [==[${T_LABELS}]==])
set(QV_SUITES_FILE [==[${_suites}]==])
set(QV_SERIAL_SUITES [==[${T_SERIAL_SUITES}]==])
if(NOT EXISTS \"\${QV_SUITES_FILE}\" OR \"\${QV_TEST_PROGRAM}\" IS_NEWER_THAN \"\${QV_SUITES_FILE}\")
  include([==[${PROJECT_SOURCE_DIR}/cmake/QvTestSuites.cmake]==])
endif()
include(\"\${QV_SUITES_FILE}\")
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${_include}")
  if(T_EIGHT_BIT_LOCALE AND NOT T_NO_SHUFFLED_RUN)
    # The whole program once more, its tests in a random order (the seed is
    # printed for a rerun), so that state one test leaves behind shows as
    # another's failure; engines take this run in ISO-8859-1, where the C
    # library takes bytes above 0x7F for letters and <cctype> and case
    # mapping answer by the locale, so every test also runs there.
    add_test(NAME ${NAME}.shuffled
      COMMAND /usr/bin/env TZ=UTC LC_ALL=en_US.ISO-8859-1 ${T_ENV} $<TARGET_FILE:${NAME}>
              --gtest_shuffle --gtest_random_seed=0)
    set_tests_properties(${NAME}.shuffled PROPERTIES LABELS "${T_LABELS};shuffled;latin1" COST 200)
    if(T_SERIAL_SUITES)
      set_tests_properties(${NAME}.shuffled PROPERTIES RUN_SERIAL TRUE)
    endif()
  elseif(T_EIGHT_BIT_LOCALE)
    add_test(NAME ${NAME}.latin1
      COMMAND /usr/bin/env TZ=UTC LC_ALL=en_US.ISO-8859-1 ${T_ENV} $<TARGET_FILE:${NAME}>)
    set_tests_properties(${NAME}.latin1 PROPERTIES LABELS "${T_LABELS};latin1" COST 200)
  elseif(NOT T_NO_SHUFFLED_RUN)
    add_test(NAME ${NAME}.shuffled
      COMMAND ${_launcher} $<TARGET_FILE:${NAME}> --gtest_shuffle --gtest_random_seed=0)
    set_tests_properties(${NAME}.shuffled PROPERTIES LABELS "${T_LABELS};shuffled" COST 200)
  endif()
endfunction()
