// Where a call's path is chosen, the choice can be traced: in a build with
// NALT_TRACE_PATHS defined (bench/which_path, never the library itself)
// NALT_TOOK(key, text[, number]) reports it to nalt::trace::took(), which
// that build's program defines; elsewhere it is an empty expression, whose
// arguments are never evaluated, so the kernels compile to the same code.
#ifndef NALT_PATH_TRACE_H
#define NALT_PATH_TRACE_H

#if defined(NALT_TRACE_PATHS)
namespace nalt {
namespace trace {
// key: "store policy", "traversal", "within" (a choice inside the
// traversal) or a block size; number -1 where there is none.
void took(const char* key, const char* text, long long number = -1);
}  // namespace trace
}  // namespace nalt
#define NALT_TOOK(...) ::nalt::trace::took(__VA_ARGS__)
#else
#define NALT_TOOK(...) static_cast<void>(0)
#endif

#endif
