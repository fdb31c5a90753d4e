// Font configuration, pango and glib keep process-wide caches of fonts and
// types for the life of the process; LeakSanitizer sees them as leaks at
// exit.  Only allocations made inside those libraries are passed over.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n"
           "leak:libpango-1.0.so\n"
           "leak:libpangoft2-1.0.so\n"
           "leak:libpangocairo-1.0.so\n"
           "leak:libglib-2.0.so\n"
           "leak:libgobject-2.0.so\n"
           "leak:libharfbuzz.so\n";
}
