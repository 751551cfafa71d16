// The mark on the tube stage's audio routines that gives them a second copy for processors with 32 vector
// registers, chosen once at load time. Used by the stage's own sources only.
#pragma once

// The routines hold more values than 16 registers take, and the copy with 32 runs about a quarter faster. Both
// copies compute the same values bit for bit: their sources are compiled without fused multiply-add (see the
// build's CMakeLists.txt). Other compilers and processors keep the one plain copy.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
#define KWX_TUBE_CLONES __attribute__((target_clones("arch=x86-64-v4", "default")))
#else
#define KWX_TUBE_CLONES
#endif
