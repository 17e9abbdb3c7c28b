// Linked into every test program. fontconfig keeps its font patterns behind offset-encoded pointers that the
// leak checker cannot follow, and frees them only in FcFini, which nothing
// may call while Pango still holds fonts. Its allocations are not ours to
// judge; every other leak is still reported.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
