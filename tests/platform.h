// What the tests need of the operating system, on POSIX systems and on
// Windows: loading a library by path and resolving names in it, pages with
// chosen access, and a report of the case running when a fault ends the
// process.
#ifndef NALT_TESTS_PLATFORM_H
#define NALT_TESTS_PLATFORM_H

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace nalt_test {

// Whether the CPU and its operating system run AVX-512F, as the compiler's
// runtime sees them; false off x86.  Tests of the 64-byte vector paths
// report themselves skipped without it.
inline bool cpu_has_avx512() {
#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
  return __builtin_cpu_supports("avx512f");
#else
  return false;
#endif
}

// A shared library loaded by path; empty (and error() says why) when it
// could not be loaded.
class Library {
 public:
  explicit Library(const char* path) {
#if defined(_WIN32)
    handle_ = LoadLibraryA(path);
    if (!handle_) error_ = "LoadLibrary failed with error " + std::to_string(GetLastError());
#else
    handle_ = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!handle_) error_ = dlerror();
#endif
  }
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;
  ~Library() { close(); }

  explicit operator bool() const { return handle_ != nullptr; }
  const std::string& error() const { return error_; }

  void* symbol(const char* name) const {
#if defined(_WIN32)
    return reinterpret_cast<void*>(GetProcAddress(handle_, name));
#else
    return dlsym(handle_, name);
#endif
  }

  // Unloads the library; true on success.
  bool close() {
    if (!handle_) return true;
#if defined(_WIN32)
    const bool ok = FreeLibrary(handle_) != 0;
#else
    const bool ok = dlclose(handle_) == 0;
#endif
    handle_ = nullptr;
    return ok;
  }

 private:
#if defined(_WIN32)
  HMODULE handle_;
#else
  void* handle_;
#endif
  std::string error_;
};

// Pages: reserved inaccessible, then opened for reading or for both.
namespace pages {

enum class Access { kNone, kRead, kReadWrite };

inline std::size_t size() {
#if defined(_WIN32)
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return info.dwPageSize;
#else
  return static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
#endif
}

// bytes (a multiple of size()) of inaccessible pages, or nullptr.
inline char* reserve(std::size_t bytes) {
#if defined(_WIN32)
  return static_cast<char*>(VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_NOACCESS));
#else
  void* p = mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return p == MAP_FAILED ? nullptr : static_cast<char*>(p);
#endif
}

inline bool set(char* p, std::size_t bytes, Access access) {
#if defined(_WIN32)
  const DWORD mode = access == Access::kNone ? PAGE_NOACCESS : access == Access::kRead ? PAGE_READONLY : PAGE_READWRITE;
  DWORD old;
  return VirtualProtect(p, bytes, mode, &old) != 0;
#else
  const int mode = access == Access::kNone ? PROT_NONE : access == Access::kRead ? PROT_READ : PROT_READ | PROT_WRITE;
  return mprotect(p, bytes, mode) == 0;
#endif
}

inline void release(char* p, std::size_t bytes) {
#if defined(_WIN32)
  (void)bytes;
  VirtualFree(p, 0, MEM_RELEASE);
#else
  munmap(p, bytes);
#endif
}

}  // namespace pages

// While one is alive, an access fault prints "<kind> while running:
// <description>" and ends the process with status 3.
class FaultReport {
 public:
  explicit FaultReport(const char* description) {
    description_ = description;
#if defined(_WIN32)
    handler_ = AddVectoredExceptionHandler(1, on_exception);
#else
    struct sigaction sa {};
    sa.sa_sigaction = on_signal;
    sa.sa_flags = SA_SIGINFO;
    sigaction(SIGSEGV, &sa, &oldSegv_);
    sigaction(SIGBUS, &sa, &oldBus_);
#endif
  }
  FaultReport(const FaultReport&) = delete;
  FaultReport& operator=(const FaultReport&) = delete;
  ~FaultReport() {
#if defined(_WIN32)
    RemoveVectoredExceptionHandler(handler_);
#else
    sigaction(SIGSEGV, &oldSegv_, nullptr);
    sigaction(SIGBUS, &oldBus_, nullptr);
#endif
  }

 private:
  static void report(const char* kind, const void* where) {
    std::fprintf(stderr, "%s at %p while running: %s\n", kind, where, description_);
    std::fflush(stderr);
    std::_Exit(3);
  }
#if defined(_WIN32)
  static LONG WINAPI on_exception(EXCEPTION_POINTERS* e) {
    if (e->ExceptionRecord->ExceptionCode == EXCEPTION_ACCESS_VIOLATION)
      report("access violation", reinterpret_cast<const void*>(e->ExceptionRecord->ExceptionInformation[1]));
    return EXCEPTION_CONTINUE_SEARCH;
  }
  void* handler_;
#else
  static void on_signal(int sig, siginfo_t* info, void*) {
    // Only async-signal-safe calls here.
    char msg[400];
    const int n = std::snprintf(msg, sizeof msg, "%s at %p while running: %s\n",
                                sig == SIGSEGV ? "SIGSEGV" : "SIGBUS", info->si_addr, description_);
    if (n > 0) {
      const ssize_t ignored = write(STDERR_FILENO, msg, static_cast<std::size_t>(n));
      (void)ignored;
    }
    _exit(3);
  }
  struct sigaction oldSegv_, oldBus_;
#endif
  static inline const char* description_ = "";
};

}  // namespace nalt_test

#endif
