# zstd for the archive libraries, as the target `sorvane_zstd`: the system's
# header and library (Debian: libzstd-dev; no pkg-config needed), or, with
# SORVANE_ZSTD_SOURCE_DIR, zstd's single-file source (zstd.c beside zstd.h)
# built here as a static library, for targets without a packaged zstd (the
# Windows cross build).
set(SORVANE_ZSTD_SOURCE_DIR "" CACHE PATH "Folder with zstd's single-file source (zstd.c, zstd.h); empty: the system's zstd")

if(SORVANE_ZSTD_SOURCE_DIR)
  if(NOT EXISTS "${SORVANE_ZSTD_SOURCE_DIR}/zstd.c" OR NOT EXISTS "${SORVANE_ZSTD_SOURCE_DIR}/zstd.h")
    message(FATAL_ERROR "SORVANE_ZSTD_SOURCE_DIR=${SORVANE_ZSTD_SOURCE_DIR} holds no zstd.c and zstd.h")
  endif()
  enable_language(C)
  add_library(sorvane_zstd STATIC "${SORVANE_ZSTD_SOURCE_DIR}/zstd.c")
  target_include_directories(sorvane_zstd SYSTEM INTERFACE "${SORVANE_ZSTD_SOURCE_DIR}")
  # The file sets its own build options (no assembly, no legacy formats);
  # it is zstd's code, so the project's warnings are not asked of it.
  target_compile_options(sorvane_zstd PRIVATE -w)
else()
  find_path(SORVANE_ZSTD_INCLUDE_DIR zstd.h REQUIRED)
  find_library(SORVANE_ZSTD_LIBRARY NAMES zstd zstd_static REQUIRED)
  add_library(sorvane_zstd INTERFACE)
  target_include_directories(sorvane_zstd SYSTEM INTERFACE "${SORVANE_ZSTD_INCLUDE_DIR}")
  target_link_libraries(sorvane_zstd INTERFACE "${SORVANE_ZSTD_LIBRARY}")
endif()
