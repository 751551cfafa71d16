# Warning and sanitizer settings shared by every target of the tree.
function(kwx_target_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(KWX_SANITIZE)
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-omit-frame-pointer
                                             -fno-sanitize-recover=undefined)
    target_link_options(${target} PUBLIC -fsanitize=address,undefined)
  endif()
  if(KWX_SANITIZE_THREAD)
    # Function entry/exit hooks would run inside the ifunc resolvers of target_clones, before the
    # sanitizer's runtime is up; reports then carry shorter stacks.
    target_compile_options(${target} PRIVATE -fsanitize=thread -fno-omit-frame-pointer
                                             --param=tsan-instrument-func-entry-exit=0)
    target_link_options(${target} PUBLIC -fsanitize=thread)
  endif()
endfunction()

# A VST 2.x plug-in library: the given sources, our VST 2.x layer (platform/vst2/, kept out of kwxcore) and
# kwxcore. The library is named <target>.so and exports only VSTPluginMain and main.
function(kwx_vst_plugin target)
  file(GLOB vst2_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/platform/vst2/*.cpp)
  set(exports ${CMAKE_SOURCE_DIR}/platform/vst2/kwxVstExports.map)
  add_library(${target} MODULE ${ARGN} ${vst2_sources})
  set_target_properties(${target} PROPERTIES PREFIX "" CXX_VISIBILITY_PRESET hidden
                        VISIBILITY_INLINES_HIDDEN ON LINK_DEPENDS ${exports})
  target_link_libraries(${target} PRIVATE kwxcore)
  target_link_options(${target} PRIVATE -Wl,--version-script=${exports})
  if(NOT KWX_SANITIZE AND NOT KWX_SANITIZE_THREAD)
    # Every symbol resolved at link time: a host reports a missing one only as a failed load.
    target_link_options(${target} PRIVATE -Wl,-z,defs)
  endif()
  kwx_target_defaults(${target})
endfunction()
