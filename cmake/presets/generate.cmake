# Writes the presets of the Linux cross builds, linux-cross.json, from the
# table of architectures (../architectures.txt): for each architecture but
# the one built on the machine itself, configure, build, test and package
# presets of its name and a workflow that runs all four, each
# `cmake --workflow --preset <name>`. CMakePresets.json includes the file.
#
#   cmake -P cmake/presets/generate.cmake              writes it
#   cmake -DCHECK=ON -P cmake/presets/generate.cmake   fails unless it is
#                                                      what the table gives
cmake_minimum_required(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/../architectures.cmake")
set(file "${CMAKE_CURRENT_LIST_DIR}/linux-cross.json")

rechner_architectures(preset presets)
rechner_architectures(debian debians)
set(configure "")
set(build "")
set(test "")
set(package "")
set(workflow "")
foreach(preset debian IN ZIP_LISTS presets debians)
    if(preset STREQUAL "release")  # built on the machine itself: CMakePresets.json
        continue()
    endif()
    set(about "Linux ${preset} (Debian: ${debian})")
    string(APPEND configure "    {\n      \"name\": \"${preset}\",\n      \"inherits\": \"linux-cross\",\n"
        "      \"displayName\": \"${about}: cross-built, every test under QEMU\"\n    },\n")
    foreach(kind IN ITEMS build test)
        string(APPEND ${kind} "    {\n      \"name\": \"${preset}\",\n      \"inherits\": \"base\",\n"
            "      \"configurePreset\": \"${preset}\"\n    },\n")
    endforeach()
    string(APPEND package "    {\n      \"name\": \"${preset}\",\n      \"configurePreset\": \"${preset}\"\n    },\n")
    string(APPEND workflow "    {\n      \"name\": \"${preset}\",\n"
        "      \"displayName\": \"${about}: cross-build, run every test under QEMU, make the tarball\",\n"
        "      \"steps\": [\n")
    foreach(step IN ITEMS configure build test package)
        string(APPEND workflow "        {\n          \"type\": \"${step}\",\n          \"name\": \"${preset}\"\n        }")
        if(NOT step STREQUAL "package")
            string(APPEND workflow ",")
        endif()
        string(APPEND workflow "\n")
    endforeach()
    string(APPEND workflow "      ]\n    },\n")
endforeach()

set(presets "{\n  \"version\": 6,\n  \"include\": [\"common.json\"],\n")
string(APPEND presets "  \"vendor\": {\n    \"rechner\": \"Made from cmake/architectures.txt by "
    "cmake -P cmake/presets/generate.cmake; do not edit\"\n  },\n")
foreach(kind IN ITEMS configure build test package workflow)
    string(REGEX REPLACE ",\n$" "\n" ${kind} "${${kind}}")
    string(APPEND presets "  \"${kind}Presets\": [\n${${kind}}  ]")
    if(NOT kind STREQUAL "workflow")
        string(APPEND presets ",")
    endif()
    string(APPEND presets "\n")
endforeach()
string(APPEND presets "}\n")

if(CHECK)
    file(READ "${file}" current)
    if(NOT current STREQUAL presets)
        message(FATAL_ERROR "${file} is not what cmake/architectures.txt gives; "
            "make it anew with: cmake -P cmake/presets/generate.cmake")
    endif()
    message(STATUS "${file} is what cmake/architectures.txt gives")
else()
    file(WRITE "${file}" "${presets}")
    message(STATUS "wrote ${file}")
endif()
