# One place for the defaults every library, program and test of the project is built with.

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_AUTOMOC ON)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)
if(NOT CMAKE_BUILD_TYPE)
    set(CMAKE_BUILD_TYPE RelWithDebInfo)
endif()

# AddressSanitizer and UndefinedBehaviorSanitizer for every target; any finding ends the program
# with a report (the test main sets the sanitizers' defaults). Use a build folder of its own:
# scripts/test --sanitize.
option(QV_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(QV_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
endif()

find_program(QV_CCACHE ccache)
if(QV_CCACHE)
    # Precompiled headers need these relaxations, or ccache would never hit.
    set(QV_LAUNCHER ${CMAKE_COMMAND} -E env
        CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
        CCACHE_BASEDIR=${PROJECT_SOURCE_DIR}
        CCACHE_NOHASHDIR=1
        ${PROJECT_SOURCE_DIR}/cmake/compile-launcher.sh ${QV_CCACHE})
    set(CMAKE_C_COMPILER_LAUNCHER ${QV_LAUNCHER})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${QV_LAUNCHER})
endif()

set(QV_QT_LIBS Qt6::Core Qt6::Gui Qt6::Widgets Qt6::Xml Qt6::Network Qt6::PrintSupport)

set(QV_PCH_HEADERS
    <QtCore/QString> <QtCore/QStringList> <QtCore/QVariant> <QtCore/QList> <QtCore/QHash>
    <QtCore/QMap> <QtCore/QDateTime> <QtCore/QObject> <QtCore/QTimer>
    <QtGui/QColor> <QtGui/QPainter> <QtWidgets/QWidget>
    <functional> <memory> <optional> <string> <vector>)

# AUTOMOC with Ninja reruns only when a file it already read changes, so a header added to a
# folder later would never be scanned. When a configure (which the source globs trigger when a
# file is added or removed) finds the target's sources changed, the scan's stamp is dropped, so
# the next build scans again; a configure that changes nothing leaves the stamp.
function(qv_autogen_rescan target)
    get_target_property(srcs ${target} SOURCES)
    string(SHA1 digest "${srcs}")
    set(record ${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen_sources.sha1)
    set(previous "")
    if(EXISTS ${record})
        file(READ ${record} previous)
    endif()
    if(NOT previous STREQUAL digest)
        file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/timestamp)
        file(WRITE ${record} ${digest})
    endif()
endfunction()

# Writes a generated file only when its content changes, so a configure never makes the build
# compile again what includes it.
function(qv_generate_file path content)
    file(CONFIGURE OUTPUT ${path} CONTENT "${content}" @ONLY)
endfunction()

function(qv_defaults target)
    # Debug info names files relative to the clone, so the compiler cache hits in a fresh clone
    # in another folder (with the working folder left out of its hash).
    target_compile_options(${target} PRIVATE -Wall -Wextra
        -fdebug-prefix-map=${PROJECT_SOURCE_DIR}=.)
    target_compile_definitions(${target} PRIVATE
        QT_NO_CAST_TO_ASCII
        QT_NO_CAST_FROM_BYTEARRAY
        QT_NO_URL_CAST_FROM_STRING
        QT_NO_FOREACH
        QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
        QT_DISABLE_DEPRECATED_BEFORE=0x060400)
    # One precompiled header for the whole build: qv_platform makes it, every other library and
    # test uses it (all are compiled with these same options), instead of each building its own.
    if(target STREQUAL "qv_platform")
        target_precompile_headers(${target} PRIVATE ${QV_PCH_HEADERS})
    else()
        target_precompile_headers(${target} REUSE_FROM qv_platform)
    endif()
endfunction()

# qv_library(<folder> [DEPS <targets>...])
# Creates the static library qv_<folder> from every source in src/<folder>.
function(qv_library folder)
    cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
    file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
        ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    if(NOT srcs)
        # A layer that holds nothing yet still takes its place in the chain.
        set(stub ${CMAKE_CURRENT_BINARY_DIR}/empty_${folder}.cpp)
        qv_generate_file(${stub} "// ${folder} has no sources yet\n")
        set(srcs ${stub})
    endif()
    add_library(qv_${folder} STATIC ${srcs})
    qv_autogen_rescan(qv_${folder})
    target_include_directories(qv_${folder} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(qv_${folder} PUBLIC ${QV_QT_LIBS} ${ARG_DEPS})
    qv_defaults(qv_${folder})
endfunction()

# How ctest splits each test executable: SUITE runs every test suite (the cases of one fixture
# class) in a process of its own, CASE every test case. A process costs a start of the program and
# of its toolkit, about as much as a typical case. CASE is the default, so that a failure names
# its case and no case depends on another; SUITE makes a local run on a busy machine quicker.
set(QV_TEST_SPLIT CASE CACHE STRING "Run each test SUITE or each test CASE in a process of its own")
set_property(CACHE QV_TEST_SPLIT PROPERTY STRINGS SUITE CASE)

# qv_test(<folder> [DEPS <targets>...])
# One GoogleTest executable per test folder. CTest lists its tests (<folder>.<Suite>, or
# <folder>.<Suite>.<Case> with QV_TEST_SPLIT=CASE) by asking the executable when ctest starts;
# each runs in a process of its own (the database fixture gives each process its own database),
# so they run in parallel and a failure names its suite or case.
function(qv_test folder)
    cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
    file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
        ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    if(NOT srcs)
        return()
    endif()
    set(target test_${folder})
    add_executable(${target} ${srcs})
    qv_autogen_rescan(${target})
    target_link_libraries(${target} PRIVATE qv_testsupport ${ARG_DEPS} GTest::gtest GTest::gmock)
    # Above the platform, every test runs under the guard of the widgets its dialogs show.
    if(NOT folder STREQUAL "platform")
        target_link_libraries(${target} PRIVATE qv_testguard)
    endif()
    target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
    qv_defaults(${target})
    set(exe ${CMAKE_CURRENT_BINARY_DIR}/${target})
    set(list ${CMAKE_CURRENT_BINARY_DIR}/${target}_tests.cmake)
    set(split ${QV_TEST_SPLIT})
    set(timeout 600)
    set(workdir ${CMAKE_CURRENT_BINARY_DIR})
    configure_file(${PROJECT_SOURCE_DIR}/cmake/QvTestList.cmake.in
        ${CMAKE_CURRENT_BINARY_DIR}/${target}_include.cmake @ONLY)
    # A list made under the other split must not survive.
    file(REMOVE ${list})
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${CMAKE_CURRENT_BINARY_DIR}/${target}_include.cmake)
endfunction()
