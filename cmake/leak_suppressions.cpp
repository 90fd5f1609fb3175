// The desktop's message-bus library, which SDL starts with the video, keeps one connection
// buffer until the process ends; the leak checker of the sanitizer build would report it after
// every window run. And when the display goes away, nothing made on the connection can be
// given back to it: its graphics contexts (SDL's and the shared pixels') stay with the
// process, which then ends. Our own allocations stay checked.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SMEAR_LEAK_CHECKED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define SMEAR_LEAK_CHECKED 1
#endif

#ifdef SMEAR_LEAK_CHECKED
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libdbus-1.so\n"
         "leak:XCreateGC\n";
}
// A suppressed leak is no news: keep standard error for the program's own messages.
extern "C" const char* __lsan_default_options() {
  return "print_suppressions=0";
}
#endif
