/* Sees every C++ throw of the code linked with --wrap=__cxa_throw before the runtime
   raises it. Written in C and without any C++ header: the runtime's own declaration of
   __cxa_throw uses C++ types that this plain signature must not clash with. */

extern void __real___cxa_throw(void* object, void* type, void (*destructor)(void*))
    __attribute__((noreturn));

/* In ExceptionTracking.cpp; never throws. */
extern void zelvanto_stacktrace_ExceptionThrown(void* object, void* type, void* address);

__attribute__((visibility("hidden"), noreturn)) void __wrap___cxa_throw(void* object, void* type,
                                                                        void (*destructor)(void*)) {
    zelvanto_stacktrace_ExceptionThrown(object, type, __builtin_return_address(0));
    __real___cxa_throw(object, type, destructor);
}
