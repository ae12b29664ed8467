# Every library but the C library is linked statically: qel sits on the path of every
# git command, and each shared C++ library costs start-up time. libcurl is the exception;
# the HTTP client loads it on first use.
find_package(Threads REQUIRED)
find_package(tl-expected REQUIRED)
find_package(nlohmann_json REQUIRED)

function(qel_static_library var name)
  find_library(${var} NAMES lib${name}.a ${name} REQUIRED)
endfunction()

qel_static_library(QEL_LIBYAML_LIB yaml)
qel_static_library(QEL_RE2_LIB re2)
if(WIN32)
  # Windows (cross-built prefix, see cmake/toolchain-mingw64.cmake): libcurl is linked in
  # too, and the system's own cryptography (CNG, DPAPI) stands in for OpenSSL.
  qel_static_library(QEL_CURL_LIB curl)
  set(QEL_CRYPTO_LIB ${QEL_CURL_LIB} ws2_32 crypt32 secur32 bcrypt advapi32 iphlpapi)
else()
  qel_static_library(QEL_CRYPTO_LIB crypto)
endif()
find_path(QEL_LIBYAML_INCLUDE yaml.h REQUIRED)
find_path(QEL_RE2_INCLUDE re2/re2.h REQUIRED)
find_path(QEL_FMT_INCLUDE fmt/format.h REQUIRED)
find_path(QEL_CURL_INCLUDE curl/curl.h REQUIRED)

add_library(qel_deps INTERFACE)
target_include_directories(qel_deps SYSTEM INTERFACE
  ${QEL_LIBYAML_INCLUDE} ${QEL_RE2_INCLUDE} ${QEL_FMT_INCLUDE} ${QEL_CURL_INCLUDE})
# fmt's implementation is compiled once into the build (no shared libfmt at run time).
add_library(qel_fmt STATIC ${PROJECT_SOURCE_DIR}/src/third_party/fmt_format.cpp)
target_include_directories(qel_fmt SYSTEM PUBLIC ${QEL_FMT_INCLUDE})
if(WIN32)
  # Static libraries, and the wide-character system calls throughout.
  target_compile_definitions(qel_deps INTERFACE CURL_STATICLIB YAML_DECLARE_STATIC
    UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00)
endif()
target_link_libraries(qel_deps INTERFACE
  qel_fmt tl::expected nlohmann_json::nlohmann_json
  ${QEL_LIBYAML_LIB} ${QEL_RE2_LIB} ${QEL_CRYPTO_LIB} Threads::Threads ${CMAKE_DL_LIBS})
# The sanitizer runtime replaces operator new/delete and intercepts exception throwing,
# which it can only do in a shared libstdc++.
if(NOT WIN32 AND NOT QEL_SANITIZE)
  target_link_options(qel_deps INTERFACE -static-libstdc++ -static-libgcc)
endif()
