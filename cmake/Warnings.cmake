# zumbalo_warnings(target): the project's warning set, fatal when ZUMBALO_WERROR is on (CI).
function(zumbalo_warnings target)
  if(MSVC)
    target_compile_options(${target} PRIVATE /W4 $<$<BOOL:${ZUMBALO_WERROR}>:/WX>)
  else()
    target_compile_options(${target} PRIVATE -Wall -Wextra $<$<BOOL:${ZUMBALO_WERROR}>:-Werror>)
  endif()
endfunction()
