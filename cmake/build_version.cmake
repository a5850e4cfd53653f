# Writes OUTPUT (build_version.txt beside the program, read by the About
# tab): the source revision and the build date, as key=value lines. The file
# is rewritten only when the revision changes, so an unchanged tree does not
# look rebuilt.
execute_process(COMMAND git describe --always --dirty
                WORKING_DIRECTORY ${SOURCE}
                OUTPUT_VARIABLE revision OUTPUT_STRIP_TRAILING_WHITESPACE
                RESULT_VARIABLE gitResult ERROR_QUIET)
if(NOT gitResult EQUAL 0 OR revision STREQUAL "")
    set(revision "unknown")
endif()
if(EXISTS ${OUTPUT})
    file(STRINGS ${OUTPUT} previous REGEX "^build_version=")
    if(previous STREQUAL "build_version=${revision}")
        return()
    endif()
endif()
string(TIMESTAMP date "%Y-%m-%d %H:%M:%S UTC" UTC)
file(WRITE ${OUTPUT} "build_version=${revision}\nbuild_date=${date}\n")
