// nalt_which_path against the tables of paths, and the instruction set the
// library as built takes on this CPU.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>

#include "path_cases.h"
#include "platform.h"

namespace nalt_test {
namespace {

// The tool's output for routine on an nRow x nCol matrix: key -> value of
// each "key: value" line.
std::map<std::string, std::string> which_path(const char* routine, std::int32_t nRow, std::int32_t nCol) {
  const std::string command =
      std::string(NALT_WHICH_PATH) + " " + routine + " " + std::to_string(nRow) + " " + std::to_string(nCol);
  std::map<std::string, std::string> lines;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return lines;
  char buf[1024];
  while (std::fgets(buf, sizeof buf, p)) {
    std::string line(buf);
    if (!line.empty() && line.back() == '\n') line.pop_back();
    const std::size_t colon = line.find(": ");
    if (colon != std::string::npos) lines[line.substr(0, colon)] = line.substr(colon + 2);
  }
  lines["exit"] = std::to_string(pclose(p));
  return lines;
}

// The widest instruction set of this CPU, as the tool names it.
std::string widest_set() {
#if defined(__x86_64__)
  if (cpu_has_avx512()) return "avx512";
  if (__builtin_cpu_supports("avx2")) return "avx2";
#endif
  return "baseline";
}

// The tables name the paths of a CPU with AVX-512 and 32 MiB of last-level
// cache: on it the tool must print, for every shape, the line the table
// gives; elsewhere the paths differ and the test says it is skipped.
TEST(WhichPath, NamesTheTablesPaths) {
  const auto probe = which_path("maxRow", 1, 1);
  ASSERT_EQ(probe.at("exit"), "0");
  const std::string set = probe.at("instruction set"), cache = probe.at("last-level cache");
  if (set.rfind("avx512", 0) != 0 || cache != "32768 KiB")
    GTEST_SKIP() << "the tables name the paths under AVX-512 with 32 MiB of last-level cache; this CPU has "
                 << set << " and " << cache;
  for (const char* routine : {"rowCumsum", "rowCumprod"})
    for (const PathCase& c : paths::kRowCum)
      EXPECT_EQ(which_path(routine, c.nRow, c.nCol)["took"], c.took) << routine << ": " << c.path;
  for (const PathCase& c : paths::kMaxRow)
    EXPECT_EQ(which_path("maxRow", c.nRow, c.nCol)["took"], c.took) << "maxRow: " << c.path;
  for (const PathCase& c : paths::kLassoC)
    EXPECT_EQ(which_path("lassoC", c.nRow, c.nCol)["took"], c.took) << "lassoC: " << c.path;
  for (const PathCase& c : paths::kSeqRatio)
    EXPECT_EQ(which_path("yseqlogconstructor", c.nRow, c.nCol)["took"], c.took) << "yseqlogconstructor: " << c.path;
}

// The tool's dispatch is the library's: it takes the CPU's widest set.
TEST(WhichPath, ToolTakesTheWidestSet) {
  const std::string set = which_path("maxRow", 1, 1)["instruction set"];
  EXPECT_EQ(set.substr(0, set.find(' ')), widest_set());
}

// NALT.so as built resolves each of the five names to the entry point of
// the CPU's widest set: the address dlsym gives, within the library, is
// that of nalt::<set>::<name> in its symbol table (nm).  Where the names
// are no indirect functions (the table chosen on the first call) or the
// library holds no symbol table, the test says it is skipped.
TEST(WhichPath, LibraryTakesTheWidestSet) {
  void* lib = dlopen(NALT_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  std::map<std::string, unsigned long long> symbols;  // name -> offset in the library
  FILE* p = popen((std::string("nm -C ") + NALT_LIBRARY_PATH).c_str(), "r");
  ASSERT_NE(p, nullptr);
  char buf[4096];
  while (std::fgets(buf, sizeof buf, p)) {
    unsigned long long at = 0;
    char type = 0;
    int n = 0;
    if (std::sscanf(buf, "%llx %c %n", &at, &type, &n) < 2) continue;
    std::string name(buf + n);
    if (!name.empty() && name.back() == '\n') name.pop_back();
    symbols[name.substr(0, name.find('('))] = at;
  }
  pclose(p);
  const std::string want = widest_set();
  for (const char* routine : {"lassoC", "maxRow", "rowCumprod", "rowCumsum", "yseqlogconstructor"}) {
    void* fn = dlsym(lib, routine);
    ASSERT_NE(fn, nullptr) << routine;
    Dl_info info{};
    ASSERT_NE(dladdr(fn, &info), 0) << routine;
    const auto at = reinterpret_cast<unsigned long long>(fn) - reinterpret_cast<unsigned long long>(info.dli_fbase);
    const auto exported = symbols.find(routine);
    if (symbols.count(std::string("nalt::baseline::") + routine) == 0)
      GTEST_SKIP() << NALT_LIBRARY_PATH << " holds no symbol table";
    if (exported != symbols.end() && exported->second == at)
      GTEST_SKIP() << routine << " is chosen on the first call, not by the loader";
    std::string got = "none of the sets";
    for (const char* set : {"baseline", "avx2", "avx512"}) {
      const auto s = symbols.find(std::string("nalt::") + set + "::" + routine);
      if (s != symbols.end() && s->second == at) got = set;
    }
    EXPECT_EQ(got, want) << routine;
  }
  dlclose(lib);
}

}  // namespace
}  // namespace nalt_test
