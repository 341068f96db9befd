# What a test starts as a child process must run under the emulator in a cross build, but a child
# started by an emulated program is run by the host's kernel, which cannot run it. So such a test
# is given a small script beside the program that runs it under the emulator. The script is Perl
# rather than sh: a shell complains on standard error when its working directory is gone, and a
# test may start the program in just such a folder.

# Sets <var> to the file a test should start to run <target>: the program itself, or in a cross
# build with an emulator the script "<program>.emulated".
function(zt_program_path var target)
  if(NOT (CMAKE_CROSSCOMPILING AND CMAKE_CROSSCOMPILING_EMULATOR))
    set(${var} "$<TARGET_FILE:${target}>" PARENT_SCOPE)
    return()
  endif()
  set(script "$<TARGET_FILE:${target}>.emulated")
  get_property(written GLOBAL PROPERTY zt_emulated_programs)
  if(NOT target IN_LIST written)
    set_property(GLOBAL APPEND PROPERTY zt_emulated_programs ${target})
    list(GET CMAKE_CROSSCOMPILING_EMULATOR 0 emulator)
    set(command ${CMAKE_CROSSCOMPILING_EMULATOR} "$<TARGET_FILE:${target}>")
    list(JOIN command "', '" words)
    file(GENERATE OUTPUT "${script}"
         CONTENT "#!/usr/bin/perl\nexec {'${emulator}'} '${words}', @ARGV or die \"${emulator}: $!\\n\";\n"
         FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                          WORLD_READ WORLD_EXECUTE)
  endif()
  set(${var} "${script}" PARENT_SCOPE)
endfunction()
