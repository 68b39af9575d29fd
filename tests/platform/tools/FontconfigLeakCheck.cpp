// Ends with fontconfig's state still in use, as a process that keeps fonts to its end does, and,
// given "leak", with one block of its own dropped: the suppressions must hide the first only.
#include <fontconfig/fontconfig.h>

#include <cstring>

namespace {

void UseFontconfig() {
    FcInit();
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif"));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    if (FcPattern* match = FcFontMatch(nullptr, pattern, &result)) {
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
}

[[gnu::noinline]] void DropABlock() {
    int* volatile block = new int[64];
    block[0] = 1;
}

}  // namespace

int main(int argc, char** argv) {
    UseFontconfig();
    if (argc > 1 && std::strcmp(argv[1], "leak") == 0) {
        DropABlock();
    }
    return 0;
}
