# Every library is linked statically, and on Linux the C library too: qel sits on the path of
# every git command, and each shared library, the dynamic loader included, costs start-up
# time. libcurl, OpenSSL and c-ares come from a prefix of their own (scripts/build-linux-deps;
# mk/windows.mk's cross-built prefix on Windows).
find_package(Threads REQUIRED)
find_package(tl-expected REQUIRED)
find_package(nlohmann_json REQUIRED)

function(qel_static_library var name)
  find_library(${var} NAMES lib${name}.a ${name} REQUIRED)
endfunction()

qel_static_library(QEL_LIBYAML_LIB yaml)
qel_static_library(QEL_RE2_LIB re2)
if(WIN32)
  # Windows (cross-built prefix, see cmake/toolchain-mingw64.cmake): the system's own TLS and
  # cryptography (Schannel, CNG, DPAPI) stand in for OpenSSL.
  qel_static_library(QEL_CURL_LIB curl)
  set(QEL_HTTP_LIBS ${QEL_CURL_LIB} ws2_32 crypt32 secur32 bcrypt advapi32 iphlpapi)
  find_path(QEL_CURL_INCLUDE curl/curl.h REQUIRED)
else()
  # The minimal static libcurl with OpenSSL and c-ares. Debian's own libcurl.a would need
  # libraries that have no static form, and the C library's resolver would load NSS modules.
  set(cache_home "$ENV{XDG_CACHE_HOME}")
  if(cache_home STREQUAL "")
    set(cache_home "$ENV{HOME}/.cache")
  endif()
  set(QEL_LINUX_DEPS "${cache_home}/qel/linux-deps" CACHE PATH
    "Prefix of the static libcurl, OpenSSL and c-ares (scripts/build-linux-deps)")
  foreach(name curl ssl crypto cares)
    if(NOT EXISTS "${QEL_LINUX_DEPS}/lib/lib${name}.a")
      message(FATAL_ERROR "no lib${name}.a in ${QEL_LINUX_DEPS}/lib: run scripts/build-linux-deps "
        "(or make linux-deps), or give its prefix with -DQEL_LINUX_DEPS=...")
    endif()
  endforeach()
  set(QEL_CURL_INCLUDE "${QEL_LINUX_DEPS}/include")
  # The order matters to the linker: each library before the ones it calls.
  set(QEL_HTTP_LIBS ${QEL_LINUX_DEPS}/lib/libcurl.a ${QEL_LINUX_DEPS}/lib/libcares.a
    ${QEL_LINUX_DEPS}/lib/libssl.a ${QEL_LINUX_DEPS}/lib/libcrypto.a)
endif()
find_path(QEL_LIBYAML_INCLUDE yaml.h REQUIRED)
find_path(QEL_RE2_INCLUDE re2/re2.h REQUIRED)
find_path(QEL_FMT_INCLUDE fmt/format.h REQUIRED)

add_library(qel_deps INTERFACE)
target_include_directories(qel_deps SYSTEM INTERFACE
  ${QEL_LIBYAML_INCLUDE} ${QEL_RE2_INCLUDE} ${QEL_FMT_INCLUDE} ${QEL_CURL_INCLUDE})
# fmt's implementation is compiled once into the build (no shared libfmt at run time).
add_library(qel_fmt STATIC ${PROJECT_SOURCE_DIR}/src/third_party/fmt_format.cpp)
target_include_directories(qel_fmt SYSTEM PUBLIC ${QEL_FMT_INCLUDE})
target_compile_definitions(qel_deps INTERFACE CURL_STATICLIB)
if(WIN32)
  # Static libraries, and the wide-character system calls throughout.
  target_compile_definitions(qel_deps INTERFACE YAML_DECLARE_STATIC
    UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00)
endif()
target_link_libraries(qel_deps INTERFACE
  qel_fmt tl::expected nlohmann_json::nlohmann_json
  ${QEL_LIBYAML_LIB} ${QEL_RE2_LIB} ${QEL_HTTP_LIBS} Threads::Threads ${CMAKE_DL_LIBS})
# The sanitizer runtime replaces operator new/delete and intercepts exception throwing,
# which it can only do in a shared libstdc++.
if(NOT WIN32 AND NOT QEL_SANITIZE)
  target_link_options(qel_deps INTERFACE -static-libstdc++ -static-libgcc)
endif()
