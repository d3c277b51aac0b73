# Which of the six entry points the source tree defines. An entry point is
# present when a library source defines it (`STROVEX_CALL Name(`), the same
# rule tests/check_exports.sh uses; code keyed to an export (its fuzz target,
# its soak-test entry) is built only when the export is present.
set(STROVEX_ALL_EXPORTS
  DoubleLine_Deinterlace Blending_Deinterlace Simple_Deinterlace
  ChromaCorrection DeinterlaceBasedMotion AreaBasedDeinterlace)

# strovex_present_exports(OUT): the entry points defined under src/.
function(strovex_present_exports out)
  file(GLOB sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/*/*.cpp)
  set(present)
  foreach(f ${sources})
    # Re-run the configuration when a source changes, so that an entry point
    # added to an existing file is picked up.
    set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${f})
    file(READ ${f} text)
    foreach(name ${STROVEX_ALL_EXPORTS})
      if(text MATCHES "STROVEX_CALL[ \t\r\n]+${name}[ \t\r\n]*\\(")
        list(APPEND present ${name})
      endif()
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES present)
  set(${out} ${present} PARENT_SCOPE)
endfunction()
