// Linked into every test program. fontconfig keeps its font patterns behind offset-encoded pointers that the
// leak checker cannot follow, and frees them only in FcFini, which nothing
// may call while Pango still holds fonts. Its allocations are not ours to
// judge; every other leak is still reported. Likewise libdbus's: SDL opens a
// D-Bus connection when its X11 video starts (input methods, the screen
// saver), and its video stays up until the process ends.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\nleak:libdbus-1.so\n"; }
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
