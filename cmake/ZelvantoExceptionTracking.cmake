# zelvanto_exception_tracking(target PRIVATE|INTERFACE|PUBLIC)
# The link options with which a binary's C++ throws pass the exception-tracking wrapper
# (src/platform/stacktrace): every call of the runtime's throw routine in the binary is bound
# to the wrapper, also in a shared library that a host loads with dlopen. zelvanto_platform_stacktrace
# carries them (INTERFACE) to every executable and shared library that links it.
function(zelvanto_exception_tracking target scope)
  target_link_options(${target} ${scope} "LINKER:--wrap=__cxa_throw" "LINKER:--undefined=__wrap___cxa_throw")
endfunction()
