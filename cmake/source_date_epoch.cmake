# Every time stamp in a package is SOURCE_DATE_EPOCH; when it is not set
# (or set to nothing), it is taken from the time of the last commit, if the
# sources are a git checkout. Without either, the packages carry the time
# of the build, and two builds of one commit differ: that is said loudly.
# Included by scripts that make packages, with the source folder in
# rechner_source_dir.
if("$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
    unset(ENV{SOURCE_DATE_EPOCH})
    execute_process(
        COMMAND git -C "${rechner_source_dir}" log -1 --format=%ct
        OUTPUT_VARIABLE commit_time OUTPUT_STRIP_TRAILING_WHITESPACE
        RESULT_VARIABLE failed ERROR_QUIET)
    if(NOT failed AND commit_time)
        set(ENV{SOURCE_DATE_EPOCH} "${commit_time}")
    else()
        message(WARNING "Neither SOURCE_DATE_EPOCH nor a git history of ${rechner_source_dir}: "
            "the packages carry the time of this build, so they will not be the same bytes "
            "as another build of the same sources. Set SOURCE_DATE_EPOCH to the sources' time.")
    endif()
endif()
