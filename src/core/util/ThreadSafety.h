#pragma once
// Clang's thread-safety annotations: the compiler checks that shared data is touched only
// under its lock (-Wthread-safety in the clang trees). Other compilers ignore them.

#if defined(__clang__)
#define DOROZ_TSA(x) __attribute__((x))
#else
#define DOROZ_TSA(x)
#endif

#define CAPABILITY(x) DOROZ_TSA(capability(x))
#define SCOPED_CAPABILITY DOROZ_TSA(scoped_lockable)
#define GUARDED_BY(x) DOROZ_TSA(guarded_by(x))
#define PT_GUARDED_BY(x) DOROZ_TSA(pt_guarded_by(x))
#define REQUIRES(...) DOROZ_TSA(requires_capability(__VA_ARGS__))
#define ACQUIRE(...) DOROZ_TSA(acquire_capability(__VA_ARGS__))
#define RELEASE(...) DOROZ_TSA(release_capability(__VA_ARGS__))
#define EXCLUDES(...) DOROZ_TSA(locks_excluded(__VA_ARGS__))
#define NO_THREAD_SAFETY_ANALYSIS DOROZ_TSA(no_thread_safety_analysis)
