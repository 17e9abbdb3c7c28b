// Sanitizer builds only (see CMakeLists.txt): fontconfig keeps its patterns
// until FcFini, which nothing may call while Pango holds fonts, and SDL's
// D-Bus connection keeps a buffer for the life of the process. Neither is ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\nleak:libdbus-1.so\n"; }
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
