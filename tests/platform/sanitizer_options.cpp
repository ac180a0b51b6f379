// FreeImage is built without frame pointers, so the quick unwinder stops at
// its first frame and a leak inside it could be told apart only by the whole
// library. Unwinding fully lets the leak suppressions name the one FreeImage
// function that leaks on its own, and a bitmap we forget is still reported.
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }
