# Writes a short manual page from a program's --help output, gzipped.
# cmake -DPROGRAM=<exe> -DNAME=<name> -DSUMMARY=<one line> -DVERSION=<x.y.z>
#       -DSEE_ALSO=<name,...> -DOUTPUT=<file.1.gz> -P ManPage.cmake
execute_process(COMMAND ${PROGRAM} --help
                OUTPUT_VARIABLE help RESULT_VARIABLE result
                ERROR_VARIABLE help_error)
if(NOT result EQUAL 0 OR help STREQUAL "")
    message(FATAL_ERROR "${PROGRAM} --help failed (${result}): ${help_error}")
endif()

# roff: a backslash is written \e; a line starting with . or ' is protected by \&.
string(REPLACE "\\" "\\e" help "${help}")
string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" help "${help}")
string(TOUPPER "${NAME}" title)

set(page ".TH ${title} 1 \"\" \"tianbiao ${VERSION}\" \"User Commands\"\n")
string(APPEND page ".SH NAME\n${NAME} \\- ${SUMMARY}\n")
string(APPEND page ".SH DESCRIPTION\n.nf\n${help}.fi\n")
string(APPEND page ".SH VERSION\n${VERSION}\n")
if(SEE_ALSO)
    string(REPLACE "," "(1), " see "${SEE_ALSO}")
    string(APPEND page ".SH SEE ALSO\n${see}(1)\n")
endif()

get_filename_component(plain "${OUTPUT}" NAME_WLE)
get_filename_component(folder "${OUTPUT}" DIRECTORY)
file(WRITE "${folder}/${plain}" "${page}")
execute_process(COMMAND gzip -n -9 -f "${folder}/${plain}" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "gzip failed for ${folder}/${plain}")
endif()
