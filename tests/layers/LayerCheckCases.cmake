# The cases of CheckLayersCatches.cmake, each a test of its own so that a busy machine runs them
# side by side. Each case: name, the words the check must print (none: it must pass), what to
# build (all, one target or nothing), then files to write and their text; a file marked + is
# written after the build.
set(up "low may not point to top")
set(links_up "vesk_low links vesk_top but includes nothing of top")

set(layer_check_cases
    "sound||all"
    "comment-include||all|src/low/Low.cpp|/*\n#include \"top/Top.h\"\n*/\n"
    "if0-include||all|src/low/Low.cpp|#if 0\n#include \"top/Top.h\"\n#endif\n"
    "quoted-climb|${up}|all|src/low/Low.cpp|#include \"top/Top.h\"\n"
    "angle-climb|${up}|all|src/low/Low.cpp|#include <top/Top.h>\n"
    "angle-project|our own headers take quotes|all|src/top/Other.cpp|#include <low/Low.h>\n"
    "relative-climb|without climbing|all|src/low/Low.cpp|#include \"../top/Top.h\"\n"
    "macro-include|${up}|all|src/low/Low.cpp|#define H \"top/Top.h\"\n#include H\n"
    "folder-include|${up}|all|src/low/Low.cpp|#include \"Top.h\"\n|src/case.cmake|target_include_directories(vesk_low PRIVATE top)\n"
    "continued-include|${up}|all|src/low/Low.cpp|#include \\\n\"top/Top.h\"\n"
    "digraph-include|${up}|all|src/low/Low.cpp|%:include \"top/Top.h\"\n"
    "through-header|${up}|all|src/low/Low.h|#include \"top/Top.h\"\n|src/top/Top.h|\n"
    "program-climb|box.cpp includes top/Top.h: ${up}|all|src/box.cpp|#include \"top/Top.h\"\nint main() {}\n"
    "no-program|stray.cpp includes low/Low.h: stray, which links no layer, may not point to low|all|src/stray.cpp|#include \"low/Low.h\"\nint main() {}\n|early.cmake|add_executable(stray src/stray.cpp)\n"
    "stray-link|${links_up}|all|src/case.cmake|target_link_libraries(vesk_low PRIVATE vesk_top)\n"
    "set-link|${links_up}|all|src/case.cmake|set(LIBS vesk_top)\ntarget_link_libraries(vesk_low PRIVATE \${LIBS})\n"
    "appended-target|${links_up}|all|src/case.cmake|set(T)\nlist(APPEND T vesk_low)\ntarget_link_libraries(\${T} PRIVATE vesk_top)\n"
    "elsewhere-link|${links_up}|all|early.cmake|set(ELSEWHERE vesk_low)\n|src/case.cmake|target_link_libraries(\${ELSEWHERE} PRIVATE vesk_top)\n"
    "macro-link|${links_up}|all|src/case.cmake|macro(tie a b)\n  target_link_libraries(\${a} PRIVATE \${b})\nendmacro()\ntie(vesk_low vesk_top)\n"
    "property-link|${links_up}|all|src/case.cmake|set_property(TARGET vesk_low APPEND PROPERTY INTERFACE_LINK_LIBRARIES vesk_top)\n"
    "helper-link|${links_up}|all|src/case.cmake|add_library(helper INTERFACE)\ntarget_link_libraries(helper INTERFACE vesk_top)\ntarget_link_libraries(vesk_low PRIVATE helper)\n"
    "unlinked-include|vesk_top links vesk_low but includes nothing of low|all|src/top/Top.h|\n"
    "two-layers|vesk_low builds files of [a-z]+ and of [a-z]+|all|src/top/Extra.cpp|\n|src/case.cmake|target_sources(vesk_low PRIVATE top/Extra.cpp)\n"
    "no-library|src/top has sources but no library|all|src/CMakeLists.txt|add_library(vesk_low STATIC low/Low.cpp)\ntarget_include_directories(vesk_low PUBLIC .)\nadd_executable(box box.cpp top/Top.cpp)\ntarget_link_libraries(box PRIVATE vesk_low)\n"
    "sub-library|vesk_sub links vesk_top but includes nothing of top|all|src/case.cmake|add_subdirectory(low/sub)\n|src/low/sub/CMakeLists.txt|add_library(vesk_sub STATIC X.cpp)\ntarget_link_libraries(vesk_sub PRIVATE vesk_top)\n|src/low/sub/X.cpp|\n"
    "unbuilt|are not built|vesk_low"
    "unrecorded|has no dependency records|none"
    "stale|not up to date|all|+src/low/Low.cpp|// edited\n#include \"low/Low.h\"\n"
    "stale-links|changed after CMake generated|all|src/case.cmake|\n|+src/case.cmake|target_link_libraries(vesk_low PRIVATE vesk_top)\n"
    "new-file|src/low/New.cpp is read by no compile|all|+src/low/New.cpp|#include \"top/Top.h\"\n"
    "empty-facts|layer-links.txt names no library|all|+build/layer-links.txt|")
