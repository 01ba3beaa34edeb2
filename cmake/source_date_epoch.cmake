# Every time stamp in a package is SOURCE_DATE_EPOCH; when it is not set,
# it is taken from the time of the last commit, if the sources are a git
# checkout. Included by scripts that make packages, with the source folder
# in rechner_source_dir.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
    execute_process(
        COMMAND git -C "${rechner_source_dir}" log -1 --format=%ct
        OUTPUT_VARIABLE commit_time OUTPUT_STRIP_TRAILING_WHITESPACE
        RESULT_VARIABLE failed ERROR_QUIET)
    if(NOT failed AND commit_time)
        set(ENV{SOURCE_DATE_EPOCH} "${commit_time}")
    endif()
endif()
