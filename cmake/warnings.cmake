# Warning and sanitizer options shared by every target of ours.
add_library(zendro_options INTERFACE)
target_compile_options(zendro_options INTERFACE -Wall -Wextra -Wshadow -Wconversion -Wsign-conversion
                                                -Wold-style-cast -Wpedantic)
if(ZENDRO_WERROR)
  target_compile_options(zendro_options INTERFACE -Werror)
endif()
if(ZENDRO_SANITIZE)
  target_compile_options(zendro_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer
                                                  -fno-sanitize-recover=undefined)
  target_link_options(zendro_options INTERFACE -fsanitize=address,undefined)
endif()
if(ZENDRO_FUZZ)
  # Coverage for libFuzzer in every object; the fuzz targets add the fuzzer's main.
  target_compile_options(zendro_options INTERFACE -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  target_link_options(zendro_options INTERFACE -fsanitize=address,undefined)
endif()
if(WIN32)
  # One self-contained executable: no MinGW runtime DLLs beside it.
  target_link_options(zendro_options INTERFACE -static -static-libgcc -static-libstdc++)
endif()
