# Settings shared by every target of the project: link tianbiao_common.
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_AUTOMOC OFF)

add_library(tianbiao_common INTERFACE)
target_compile_features(tianbiao_common INTERFACE cxx_std_20)
target_compile_options(tianbiao_common INTERFACE -Wall -Wextra -Wpedantic -Wshadow)
target_compile_definitions(tianbiao_common INTERFACE
    QT_NO_CAST_FROM_ASCII
    QT_NO_CAST_FROM_BYTEARRAY
    QT_NO_CONTEXTLESS_CONNECT
    QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
    QT_NO_URL_CAST_FROM_STRING
    QT_USE_QSTRINGBUILDER
)

# Sanitizer build: cmake -DTIANBIAO_SANITIZE=ON
option(TIANBIAO_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(TIANBIAO_SANITIZE)
    target_compile_options(tianbiao_common INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer)
    target_link_options(tianbiao_common INTERFACE -fsanitize=address,undefined)
endif()

# tianbiao_add_library(<name> SOURCES ... [DEPENDS ...])
# One static library per source folder.
function(tianbiao_add_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    target_link_libraries(${name} PUBLIC tianbiao_common ${ARG_DEPENDS})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
endfunction()
