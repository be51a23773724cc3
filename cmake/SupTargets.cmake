# One helper per kind of target, so that each folder's CMakeLists.txt only lists its sources.
#
#   sup_add_library(NAME [SHARED|OBJECT] SOURCES ... [LINKS ...])
#                                                            a library of one layer (OBJECT: one
#                                                            folder of a layer, folded into the
#                                                            layer's library by linking it)
#   sup_add_executable(NAME SOURCES ... [LINKS ...])         a program in build/bin
#   sup_add_plugin(NAME SOURCES ... [LINKS ...])             a run-time loaded module in build/lib
#   sup_add_gtest(NAME SOURCES ... [LINKS ...] [ENV ...] [LABELS ...] [TEST_PREFIX p])
#                                                            GoogleTest, one CTest entry per test
#                                                            (named p<Suite>.<Test>)
#   sup_add_qttest(NAME SOURCES ... [LINKS ...] [ENV ...] [LABELS ...])  Qt Test run offscreen
#   sup_add_benchmark(NAME SOURCES ... [LINKS ...] [SHORT_RUN args...] [ENV ...])
#                                                            Google Benchmark program; with tests,
#                                                            a short run of it (its arguments and
#                                                            environment given) is the CTest entry
#                                                            NAME_short, so a benchmark that no
#                                                            longer runs fails there

find_package(GTest REQUIRED)
include(GoogleTest)

function(_sup_parse prefix)
    cmake_parse_arguments(PARSE_ARGV 1 ARG "SHARED;OBJECT" "TEST_PREFIX" "SOURCES;LINKS;ENV;LABELS;SHORT_RUN")
    foreach(k SHARED OBJECT TEST_PREFIX SOURCES LINKS ENV LABELS SHORT_RUN)
        set(${prefix}_${k} "${ARG_${k}}" PARENT_SCOPE)
    endforeach()
endfunction()

function(sup_add_library name)
    _sup_parse(A ${ARGN})
    if(A_SHARED)
        add_library(${name} SHARED ${A_SOURCES})
    elseif(A_OBJECT)
        add_library(${name} OBJECT ${A_SOURCES})
    else()
        add_library(${name} STATIC ${A_SOURCES})
    endif()
    target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${A_LINKS})
endfunction()

function(sup_add_executable name)
    _sup_parse(A ${ARGN})
    add_executable(${name} ${A_SOURCES})
    target_link_libraries(${name} PRIVATE ${A_LINKS})
endfunction()

function(sup_add_plugin name)
    _sup_parse(A ${ARGN})
    add_library(${name} MODULE ${A_SOURCES})
    set_target_properties(${name} PROPERTIES PREFIX "lib")
    target_link_libraries(${name} PRIVATE ${A_LINKS})
endfunction()

function(sup_add_gtest name)
    _sup_parse(A ${ARGN})
    add_executable(${name} ${A_SOURCES})
    target_link_libraries(${name} PRIVATE ${A_LINKS} GTest::gtest GTest::gmock GTest::gtest_main)
    # gtest_discover_tests takes one ENVIRONMENT entry: a second one would end the property.
    gtest_discover_tests(${name}
        TEST_PREFIX "${A_TEST_PREFIX}"
        DISCOVERY_TIMEOUT 60
        PROPERTIES ENVIRONMENT "${A_ENV}" LABELS "${A_LABELS}")
endfunction()

function(sup_add_qttest name)
    _sup_parse(A ${ARGN})
    add_executable(${name} ${A_SOURCES})
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
    target_link_libraries(${name} PRIVATE ${A_LINKS} Qt6::Test)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;${A_ENV}" LABELS "${A_LABELS}")
endfunction()

function(sup_add_benchmark name)
    _sup_parse(A ${ARGN})
    find_package(benchmark REQUIRED)
    add_executable(${name} ${A_SOURCES})
    target_link_libraries(${name} PRIVATE ${A_LINKS} benchmark::benchmark)
    if(SUP_BUILD_TESTS)
        add_test(NAME ${name}_short COMMAND ${name} --benchmark_min_time=0.01 ${A_SHORT_RUN})
        # A benchmark that fails reports it and goes on; its report is what fails the entry.
        set_tests_properties(${name}_short PROPERTIES
            ENVIRONMENT "${A_ENV}" LABELS bench FAIL_REGULAR_EXPRESSION "ERROR OCCURRED")
    endif()
endfunction()
