# The size sweep's report over one or more runs of
# `nalt_bench --sweep --benchmark_out=FILE.json`, each run a process of its
# own: per point the medians over the runs, the points' table, each
# routine's worst point against each target, and one PNG per routine, a
# panel per width, the bandwidth of NALT, of the plain storage-order loop
# and of memcpy (a streaming read for maxRow) against the input's size; for
# lassoC's groups also the bound of their square roots and divisions alone.
# Base R only; the JSON is read line by line.
#
#   Rscript bench/sweep_report.R DIR FILE.json [FILE.json ...]
#
# Ratios are taken within a run, where the kinds were called in turn, and
# their median over the runs is the point's reading.  One process is not
# enough: from one process to the next the loop's speed at some points in
# cache changes by a third and more, and NALT's with it, more than within
# a run.

args <- commandArgs(trailingOnly = TRUE)
if (length(args) < 2) stop("usage: Rscript sweep_report.R DIR FILE.json [FILE.json ...]")
kinds <- c("nalt", "loop", "again", "eigen", "limit", "roots")

read_run <- function(file, run) {
  lines <- readLines(file)
  field <- function(key) {
    hit <- grep(paste0('^\\s*"', key, '": '), lines)
    list(at = hit, value = sub(paste0('^\\s*"', key, '": "?([^",]*)"?,?\\s*$'), "\\1", lines[hit]))
  }
  names <- field("name")
  # Each point is one benchmark, which holds the GB/s of each kind as a
  # counter "<kind>_gbps"; the benchmark's name is the last "name" before it.
  do.call(rbind, lapply(kinds, function(kind) {
    rates <- field(paste0(kind, "_gbps"))
    if (length(rates$at) == 0) return(NULL)
    name <- sub("/iterations.*|/repeats.*|/real_time.*", "", names$value[findInterval(rates$at, names$at)])
    parts <- do.call(rbind, strsplit(name, "/", fixed = TRUE))
    data.frame(run = run, routine = parts[, 2], param = parts[, 3], size = as.numeric(parts[, 4]),
               kind = kind, rate = as.numeric(rates$value))
  }))
}
files <- args[-1]
all <- do.call(rbind, Map(read_run, files, seq_along(files)))
runs <- length(files)

# One row per point and run, a column per kind's GB/s.
wide <- reshape(all, idvar = c("run", "routine", "param", "size"), timevar = "kind", direction = "wide")
names(wide) <- sub("^rate\\.", "", names(wide))
for (k in setdiff(kinds, names(wide))) wide[[k]] <- NA
# Within a run: NALT against the loop, the limit and the roots (all as
# bandwidths, the roots on NALT's bytes), and the loop against itself.
wide$vs_loop <- wide$nalt / wide$loop
wide$vs_limit <- wide$nalt / wide$limit
wide$vs_roots <- wide$nalt / wide$roots
wide$vs_eigen <- wide$nalt / wide$eigen
wide$again_vs_loop <- wide$again / wide$loop

width <- function(p) as.numeric(sub("[^0-9]*([0-9]+).*", "\\1", sub("single coefficients", "1", p)))
key <- paste(wide$routine, wide$param, wide$size, sep = "\r")
points <- unique(wide[, c("routine", "param", "size")])
points <- points[order(match(points$routine, unique(wide$routine)), grepl("rows", points$param),
                       width(points$param), points$size), ]
pkey <- paste(points$routine, points$param, points$size, sep = "\r")
over_runs <- function(col, f) unname(sapply(pkey, function(k) f(wide[[col]][key == k])))
for (col in c(kinds, "vs_loop", "vs_limit", "vs_roots", "vs_eigen", "again_vs_loop"))
  points[[col]] <- over_runs(col, median)
points$low <- over_runs("vs_loop", min)
points$high <- over_runs("vs_loop", max)
points$nalt_low <- over_runs("nalt", min)
points$nalt_high <- over_runs("nalt", max)

size_label <- function(b) ifelse(b >= 2^20, paste(b / 2^20, "MiB"), paste(b / 2^10, "KiB"))
fmt <- function(v) ifelse(is.na(v), "-", sprintf("%.2f", v))
at <- function(p) paste0(p$param, ", ", size_label(p$size))

cat(sprintf("\nMedians over %d run%s.\n\n", runs, if (runs == 1) "" else "s"))
cat("| routine | shape | input | NALT GB/s | loop GB/s | limit GB/s | vs loop | vs loop, runs | vs limit",
    "| vs Eigen | vs roots | loop again vs loop |\n|---|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n")
with(points, cat(sprintf("| %s | %s | %s | %.1f | %.1f | %.1f | %.2f | %.2f to %.2f | %.2f | %s | %s | %.2f |\n",
                         routine, param, size_label(size), nalt, loop, limit, vs_loop, low, high, vs_limit,
                         fmt(vs_eigen), fmt(vs_roots), again_vs_loop), sep = ""))

# Per routine, the worst median against each target: the loop everywhere,
# the limit at 256 MiB and in cache (1 MiB and below), and the
# roots in cache; then the lowest single run against the loop, and how far
# the loop's medians fell from its second compilation's.
worst <- function(p, col) {
  if (nrow(p) == 0 || all(is.na(p[[col]]))) return(c("-", ""))
  i <- which.min(p[[col]])
  c(fmt(p[[col]][i]), at(p[i, ]))
}
cat("\n| routine | worst vs loop | at | lowest run vs loop | at | worst vs limit, 256 MiB | at ",
    "| worst vs limit, in cache | at | worst vs roots, in cache | at | loop again vs loop |\n",
    "|---|---:|---|---:|---|---:|---|---:|---|---:|---|---|\n", sep = "")
for (r in unique(points$routine)) {
  p <- points[points$routine == r, ]
  big <- p[p$size == 2^28, ]
  cache <- p[p$size <= 2^20, ]
  cat(sprintf("| %s | %s | %s | %s | %s | %s | %.2f to %.2f |\n", r,
              paste(worst(p, "vs_loop"), collapse = " | "), paste(worst(p, "low"), collapse = " | "),
              paste(worst(big, "vs_limit"), collapse = " | "), paste(worst(cache, "vs_limit"), collapse = " | "),
              paste(worst(cache, "vs_roots"), collapse = " | "), min(p$again_vs_loop), max(p$again_vs_loop)))
}

# The summary per routine: the worst and the median point against the
# loop and against Eigen (every point), and against the limit in cache
# (1 MiB and below) and at 256 MiB.
wm <- function(v) {
  v <- v[!is.na(v)]
  if (length(v) == 0) "- | -" else sprintf("%.2f | %.2f", min(v), median(v))
}
cat("\n| routine | vs loop: worst | median | vs Eigen: worst | median | vs limit in cache: worst | median",
    "| vs limit at 256 MiB: worst | median |\n|---|---:|---:|---:|---:|---:|---:|---:|---:|\n")
for (r in unique(points$routine)) {
  p <- points[points$routine == r, ]
  cat(sprintf("| %s | %s | %s | %s | %s |\n", r, wm(p$vs_loop), wm(p$vs_eigen), wm(p$vs_limit[p$size <= 2^20]),
              wm(p$vs_limit[p$size == 2^28])))
}

dir.create(args[1], showWarnings = FALSE, recursive = TRUE)
for (routine in unique(points$routine)) {
  mine <- points[points$routine == routine, ]
  params <- unique(mine$param)
  file <- file.path(args[1], paste0(routine, ".png"))
  png(file, width = 300 * length(params), height = 330, type = "cairo", pointsize = 11)
  par(mfrow = c(1, length(params)), mar = c(4, 4, 3, 1), oma = c(0, 0, 2, 0))
  # The bound of the roots alone may lie far above the rest; it is cut off at the top.
  runs_here <- all[all$routine == routine & all$kind %in% c("nalt", "loop", "eigen", "limit"), ]
  ymax <- max(runs_here$rate) * 1.05
  roots <- any(!is.na(mine$roots))
  eigen <- any(!is.na(mine$eigen))
  for (p in params) {
    pts <- mine[mine$param == p, ]
    x <- log2(pts$size)
    plot(x, pts$nalt, type = "o", pch = 19, col = "#1b6ca8", lwd = 2, ylim = c(0, ymax), xaxt = "n",
         xlab = "input size", ylab = "GB/s (bytes that must move)", main = p)
    axis(1, at = x, labels = size_label(pts$size), cex.axis = 0.8)
    # NALT's spread over the runs, where there are several.
    if (runs > 1) segments(x, pts$nalt_low, x, pts$nalt_high, col = "#1b6ca8")
    lines(x, pts$loop, type = "o", pch = 17, col = "#d1495b", lwd = 2, lty = 2)
    lines(x, pts$limit, type = "o", pch = 15, col = "grey40", lwd = 2, lty = 3)
    if (!all(is.na(pts$eigen))) lines(x, pts$eigen, type = "o", pch = 2, col = "#5a9e4b", lwd = 2, lty = 5)
    if (!all(is.na(pts$roots))) lines(x, pts$roots, type = "o", pch = 4, col = "#edae49", lwd = 2, lty = 4)
    grid()
    if (p == params[1]) {
      shown <- c(TRUE, TRUE, TRUE, eigen, roots)
      legend("bottomleft", c("NALT", "storage-order loop", if (routine == "maxRow") "streaming read" else "memcpy",
                             "Eigen", "square roots and divisions alone")[shown],
             col = c("#1b6ca8", "#d1495b", "grey40", "#5a9e4b", "#edae49")[shown],
             lty = c(1, 2, 3, 5, 4)[shown], pch = c(19, 17, 15, 2, 4)[shown], lwd = 2, bty = "n", cex = 0.9)
    }
  }
  mtext(if (runs > 1) sprintf("%s, medians of %d runs (bars: NALT's range)", routine, runs) else routine,
        outer = TRUE, font = 2)
  dev.off()
  cat("wrote", file, "\n")
}
