# unpack_coverage_ignorelist(OUT FILE): in OUT, the compile options that leave
# what FILE lists out of libFuzzer's coverage. Compilers do not record an
# ignorelist as a dependency of the objects built with it, so an edited list
# would leave them as they were: the options carry the list's digest too, and
# editing the list configures the build again, which then rebuilds them.
function(unpack_coverage_ignorelist out file)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
  file(MD5 ${file} digest)
  get_filename_component(name ${file} NAME_WE)
  set(${out} -fsanitize-coverage-ignorelist=${file} -DUNPACK_IGNORELIST_${name}=${digest}
      PARENT_SCOPE)
endfunction()
