# cmake -DBUILD=<build folder> -DDATA=<its data folder> -DPREFIX=<empty folder> -P install_check.cmake
# The data an installation gets are what the generator writes: files the program and the plug-in write into the
# build's data folder while they run (live preset, preferences, session log) are planted there first, and the
# installed data folder must hold none of them, but the generated data. (The build's options.ini is left as it
# is: tests running beside this one read it.)
# One that a real run left there already stays as it is (and is checked all the same).
set(runtime live_preset.dat preferences.dat Session.htm Session-2.htm)
set(planted "")
foreach(name IN LISTS runtime)
  if(NOT EXISTS "${DATA}/${name}")
    file(WRITE "${DATA}/${name}" "written while the program ran\n")
    list(APPEND planted "${name}")
  endif()
endforeach()

file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD}" --prefix "${PREFIX}" --component data
                RESULT_VARIABLE kwxResult OUTPUT_QUIET)

# The build's folder as it was.
foreach(name IN LISTS planted)
  file(REMOVE "${DATA}/${name}")
endforeach()

if(NOT kwxResult EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${kwxResult}")
endif()
set(installed "${PREFIX}/share/kestrune-nimbse")
set(faults "")
foreach(name IN LISTS runtime)
  if(EXISTS "${installed}/${name}")
    list(APPEND faults "the installation holds the runtime file ${name}")
  endif()
endforeach()
foreach(name "options.ini" "impulses/Default 4x12.ewav" "userguide.pdf")
  if(NOT EXISTS "${installed}/${name}")
    list(APPEND faults "the installation lacks the generated ${name}")
  endif()
endforeach()
if(EXISTS "${PREFIX}/lib" OR EXISTS "${PREFIX}/bin")
  list(APPEND faults "the data component installed binaries")
endif()
file(REMOVE_RECURSE "${PREFIX}")
if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "  ${text}")
endif()
