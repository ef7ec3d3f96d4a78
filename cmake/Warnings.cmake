# One place for the warning set, so every target of ours gets the same.
function(tessaryn_warnings target)
    target_compile_options(${target} PRIVATE
        -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion
        -Wnon-virtual-dtor -Wold-style-cast -Woverloaded-virtual)
    if(TESSARYN_WERROR)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
endfunction()
