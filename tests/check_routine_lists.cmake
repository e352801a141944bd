# Every list of the routines names the same ones as include/nalt.h: the
# export lists, the dispatch's tables (in the same order as the struct
# they fill), the R package's functions, registration and help pages, the
# reference, the tests' tables of libraries, the consumer and the README's
# table.  Run as cmake -DROOT=<checkout> -P check_routine_lists.cmake; a
# list that lost or gained a routine is named with what it holds.

cmake_minimum_required(VERSION 3.25)
if(NOT ROOT)
  message(FATAL_ERROR "ROOT (the checkout) not given")
endif()

set(failures 0)

# The names in `file` (relative to ROOT) captured by the first group of
# `regex`, in order; within the text from `from` to `to` when given.
function(names_in out file regex)
  cmake_parse_arguments(PARSE_ARGV 3 arg "" "FROM;TO" "")
  file(READ ${ROOT}/${file} text)
  if(arg_FROM)
    string(FIND "${text}" "${arg_FROM}" at)
    if(at LESS 0)
      message(SEND_ERROR "${file}: no '${arg_FROM}'")
      return()
    endif()
    string(SUBSTRING "${text}" ${at} -1 text)
  endif()
  if(arg_TO)
    string(FIND "${text}" "${arg_TO}" at)
    if(at GREATER_EQUAL 0)
      string(SUBSTRING "${text}" 0 ${at} text)
    endif()
  endif()
  string(REGEX MATCHALL "${regex}" matches "${text}")
  set(names "")
  foreach(m IN LISTS matches)
    string(REGEX REPLACE "${regex}" "\\1" name "${m}")
    list(APPEND names ${name})
  endforeach()
  set(${out} ${names} PARENT_SCOPE)
endfunction()

# Compares a list with the header's routines: as a set, or in order with
# ORDERED (against `ordered_want`).
function(expect what)
  cmake_parse_arguments(PARSE_ARGV 1 arg "ORDERED" "" "NAMES")
  set(got ${arg_NAMES})
  if(arg_ORDERED)
    set(want ${ordered_want})
    set(against "EntryPoints")
  else()
    list(SORT got)
    list(REMOVE_DUPLICATES got)
    set(want ${routines})
    set(against "include/nalt.h")
  endif()
  if(NOT "${got}" STREQUAL "${want}")
    message(SEND_ERROR "${what}: '${got}', ${against}: '${want}'")
    math(EXPR n "${failures} + 1")
    set(failures ${n} PARENT_SCOPE)
  endif()
endfunction()

# The header's routines, sorted.
names_in(routines include/nalt.h "NALT_API void ([A-Za-z_0-9]+)\\(")
list(SORT routines)
list(LENGTH routines count)
if(count EQUAL 0)
  message(FATAL_ERROR "include/nalt.h: no routine found")
endif()

names_in(n src/nalt.map "([A-Za-z_0-9]+);" FROM "global:" TO "local:")
expect("src/nalt.map" NAMES ${n})
names_in(n src/nalt.exp "_([A-Za-z_0-9]+)")
expect("src/nalt.exp" NAMES ${n})
names_in(n src/nalt.def "\n +([A-Za-z_0-9]+)" FROM "EXPORTS")
expect("src/nalt.def" NAMES ${n})
foreach(script tests/check_exports.sh tests/check_dll_exports.sh)
  names_in(want_line ${script} "want='([^']*)'")
  string(REPLACE " " ";" n "${want_line}")
  expect("${script}" NAMES ${n})
endforeach()

# The dispatch: EntryPoints' members, each set's table (aggregate
# initialised, so in the members' order: three of them share a type) and
# the exports' resolvers.
names_in(members src/nalt_kernels.h "void \\(\\*([A-Za-z_0-9]+)\\)" FROM "struct EntryPoints" TO "};")
expect("src/nalt_kernels.h, EntryPoints" NAMES ${members})
set(ordered_want ${members})
names_in(n src/entry_points.cpp "([A-Za-z_0-9]+)[,}]" FROM "kEntryPoints = {" TO ";")
expect("src/entry_points.cpp, kEntryPoints (in EntryPoints' order)" ORDERED NAMES ${n})
names_in(n src/exports.cpp "nalt_resolve_([A-Za-z_0-9]+)\\(\\)")
expect("src/exports.cpp, resolvers" NAMES ${n})
names_in(n src/exports.cpp "chosen\\(\\)\\.([A-Za-z_0-9]+)\\(")
expect("src/exports.cpp, calls through the first call's table" NAMES ${n})

# The R package: functions, exports, the glue's registration and look-ups,
# a help page each; the model-fitting functions beside them (every name
# with "sratio") are not routines.
names_in(n r/R/nalt.R "\n([A-Za-z_0-9]+) <- function")
list(FILTER n EXCLUDE REGEX "^\\.")
expect("r/R/nalt.R, functions" NAMES ${n})
names_in(n r/NAMESPACE "export\\(([^)]*)\\)")
string(REPLACE ", " ";" n "${n}")
list(FILTER n EXCLUDE REGEX "sratio")
expect("r/NAMESPACE, export()" NAMES ${n})
names_in(n r/src/nalt_r.c "\\{\"([A-Za-z_0-9]+)\", \\(DL_FUNC\\)" FROM "R_CallMethodDef")
list(REMOVE_ITEM n bind)
list(FILTER n EXCLUDE REGEX "sratio")
expect("r/src/nalt_r.c, kCalls" NAMES ${n})
names_in(n r/src/nalt_r.c "find_routine\\(\"([A-Za-z_0-9]+)\"\\)")
expect("r/src/nalt_r.c, look-ups in NALT.so" NAMES ${n})
file(GLOB pages RELATIVE ${ROOT}/r/man ${ROOT}/r/man/*.Rd)
list(TRANSFORM pages REPLACE "\\.Rd$" "")
list(REMOVE_ITEM pages NALT-package)
list(FILTER pages EXCLUDE REGEX "sratio")
expect("r/man, help pages" NAMES ${pages})

# The tests and their reference, the consumer, the README.
names_in(n tests/impls.h "nalt_ref::([A-Za-z_0-9]+)" FROM "kReference{" TO ";")
expect("tests/impls.h, kReference (tests/reference)" NAMES ${n})
names_in(n tests/impls.h "sym\\(\"([A-Za-z_0-9]+)\"\\)")
expect("tests/impls.h, the variants' look-ups" NAMES ${n})
names_in(n tests/impls.h "[ ,]([A-Za-z_0-9]+)[,}]" FROM "kLibrary{" TO ";")
list(REMOVE_ITEM n "\"library\"")
expect("tests/impls.h, kLibrary" NAMES ${n})
names_in(n tests/which_path_test.cpp "\"([A-Za-z_0-9]+)\"" FROM "const std::string want = widest_set();" TO "}) {")
expect("tests/which_path_test.cpp, the bindings checked" NAMES ${n})
names_in(n tests/consumer/consumer.c "\n +([A-Za-z_0-9]+)\\([a-z]")
expect("tests/consumer/consumer.c, calls" NAMES ${n})
names_in(n README.md "\n\\| `([A-Za-z_0-9]+)` \\|" FROM "| routine |" TO "\n\n")
expect("README.md, the routines' table" NAMES ${n})

if(failures GREATER 0)
  message(FATAL_ERROR "${failures} list(s) of the routines differ from include/nalt.h")
endif()
message(STATUS "${count} routines, the same in every list: ${routines}")
