# The version information that a program carries in its file (frond/version_info.h):
# a source made here holds the block in the section "ledra_version".
#
#   ledra_version_info(<target> PRODUCT_NAME <text> COMPANY_NAME <text>
#                      LEGAL_COPYRIGHT <text> FILE_DESCRIPTION <text> [VERSION <a.b.c.d>])
#
# VERSION defaults to the project's version, missing numbers as 0.
function(ledra_version_info target)
  cmake_parse_arguments(PARSE_ARGV 1 INFO "" "PRODUCT_NAME;COMPANY_NAME;LEGAL_COPYRIGHT;FILE_DESCRIPTION;VERSION" "")
  if(NOT INFO_VERSION)
    set(INFO_VERSION ${PROJECT_VERSION})
  endif()
  string(REPLACE "." ";" numbers "${INFO_VERSION}")
  list(LENGTH numbers count)
  while(count LESS 4)
    list(APPEND numbers 0)
    math(EXPR count "${count} + 1")
  endwhile()
  list(JOIN numbers "." INFO_VERSION)
  set(block "")
  foreach(pair "FileVersion=${INFO_VERSION}" "ProductName=${INFO_PRODUCT_NAME}" "CompanyName=${INFO_COMPANY_NAME}"
               "LegalCopyright=${INFO_LEGAL_COPYRIGHT}" "FileDescription=${INFO_FILE_DESCRIPTION}")
    string(REPLACE "\\" "\\\\" pair "${pair}")
    string(REPLACE "\"" "\\\"" pair "${pair}")
    string(APPEND block "    \"${pair}\\n\"\n")
  endforeach()
  set(source ${CMAKE_CURRENT_BINARY_DIR}/${target}_version_info.cpp)
  # Written aside and copied only when it changed, so that programs are not relinked
  # at every configure.
  file(WRITE ${source}.new
"// Made by cmake/version_info.cmake: the version information of ${target}.
extern const char ledraVersionInformation[];
__attribute__((section(\"ledra_version\"), used)) const char ledraVersionInformation[] =
${block};
")
  configure_file(${source}.new ${source} COPYONLY)
  target_sources(${target} PRIVATE ${source})
endfunction()
