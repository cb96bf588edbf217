# Writes lm_build_info.h: the compiler, the build date and the module's
# signature, a digest of the algorithm's sources.
#   -DOUT=<header> -DCOMPILER=<text> -DSOURCES=<;-list>
set(digest_input "")
list(SORT SOURCES)
foreach(f IN LISTS SOURCES)
  file(SHA256 "${f}" h)
  get_filename_component(n "${f}" NAME)
  string(APPEND digest_input "${n}:${h}\n")
endforeach()
string(SHA256 digest "${digest_input}")
string(SUBSTRING "${digest}" 0 58 sig)
string(TOUPPER "${sig}" sig)
string(TIMESTAMP date "%b %d %Y %H:%M:%S")
set(content "// Generated at build time.\n#define LM_BUILD_COMPILER \"${COMPILER}\"\n#define LM_BUILD_DATE \"${date}\"\n#define LM_BUILD_SIGNATURE \"${sig}\"\n")
set(old "")
if(EXISTS "${OUT}")
  file(READ "${OUT}" old)
endif()
# Keep the old header when only the time changed, so that a rebuild with
# unchanged sources does not recompile.
string(REGEX REPLACE "LM_BUILD_DATE \"[^\"]*\"" "" a "${old}")
string(REGEX REPLACE "LM_BUILD_DATE \"[^\"]*\"" "" b "${content}")
if(NOT a STREQUAL b)
  file(WRITE "${OUT}" "${content}")
endif()
