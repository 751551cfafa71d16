# Warning and sanitizer settings shared by every target of the tree.
function(kwx_target_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(KWX_SANITIZE)
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-omit-frame-pointer
                                             -fno-sanitize-recover=undefined)
    target_link_options(${target} PUBLIC -fsanitize=address,undefined)
  endif()
endfunction()
