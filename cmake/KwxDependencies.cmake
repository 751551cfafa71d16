# Third-party libraries, all from the distribution's packages (see README for the list).
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)

find_package(wxWidgets 3.2 REQUIRED COMPONENTS xrc html adv core xml base)
add_library(kwx_wx INTERFACE)
target_include_directories(kwx_wx SYSTEM INTERFACE ${wxWidgets_INCLUDE_DIRS})
target_compile_definitions(kwx_wx INTERFACE ${wxWidgets_DEFINITIONS})
target_compile_options(kwx_wx INTERFACE ${wxWidgets_CXX_FLAGS})
target_link_libraries(kwx_wx INTERFACE ${wxWidgets_LIBRARIES})
add_library(kwx::wx ALIAS kwx_wx)

pkg_check_modules(KWX_FFTW REQUIRED IMPORTED_TARGET fftw3 fftw3f)
add_library(kwx::fftw ALIAS PkgConfig::KWX_FFTW)
pkg_check_modules(KWX_MD REQUIRED IMPORTED_TARGET libmd)
add_library(kwx::md ALIAS PkgConfig::KWX_MD)

# The data-folder generator draws the skin and sets the user guide with these.
pkg_check_modules(KWX_CAIRO REQUIRED IMPORTED_TARGET cairo cairo-pdf cairo-png pango pangocairo)
add_library(kwx::cairo ALIAS PkgConfig::KWX_CAIRO)

# Only the deliverables' shells need these.
pkg_check_modules(KWX_PORTAUDIO IMPORTED_TARGET portaudio-2.0)
find_library(KWX_PORTMIDI_LIB portmidi)
# xcb: the plug-in's own X connection, on which a host thread takes the editor's window out of the host's.
pkg_check_modules(KWX_GTK IMPORTED_TARGET gtk+-3.0 x11 xcb)

find_package(GTest REQUIRED)
include(GoogleTest)
if(KWX_BUILD_BENCH)
  find_package(benchmark QUIET)
endif()

# Boost's smart pointers (header-only) for the bitmaps that controls share.
find_package(Boost REQUIRED)
add_library(kwx_boost INTERFACE)
target_link_libraries(kwx_boost INTERFACE Boost::headers)
add_library(kwx::boost ALIAS kwx_boost)
