# Plots the size sweep of `nalt_bench --sweep --benchmark_out=FILE.json`:
# one PNG per routine, a panel per width, the bandwidth of NALT, of the
# plain storage-order loop and of memcpy (a streaming read for maxRow)
# against the input's size; for lassoC's groups also the bound of their
# square roots and divisions alone.  Base R only; the JSON is read line by line.
#
#   Rscript bench/plot_sweep.R FILE.json DIR

args <- commandArgs(trailingOnly = TRUE)
if (length(args) != 2) stop("usage: Rscript plot_sweep.R FILE.json DIR")
lines <- readLines(args[1])
field <- function(key) {
  hit <- grep(paste0('^\\s*"', key, '": '), lines)
  list(at = hit, value = sub(paste0('^\\s*"', key, '": "?([^",]*)"?,?\\s*$'), "\\1", lines[hit]))
}
names <- field("name")
# Each point is one run, which holds the GB/s of each kind as a counter
# "<kind>_gbps"; the run's name is the last "name" before it.
points <- do.call(rbind, lapply(c("nalt", "loop", "limit", "roots"), function(kind) {
  rates <- field(paste0(kind, "_gbps"))
  if (length(rates$at) == 0) return(NULL)
  name <- sub("/iterations.*|/repeats.*|/real_time.*", "", names$value[findInterval(rates$at, names$at)])
  parts <- do.call(rbind, strsplit(name, "/", fixed = TRUE))
  data.frame(routine = parts[, 2], param = parts[, 3], size = as.numeric(parts[, 4]), kind = kind,
             rate = as.numeric(rates$value))
}))
size_label <- function(b) ifelse(b >= 2^20, paste(b / 2^20, "MiB"), paste(b / 2^10, "KiB"))

dir.create(args[2], showWarnings = FALSE, recursive = TRUE)
for (routine in unique(points$routine)) {
  mine <- points[points$routine == routine, ]
  params <- unique(mine$param)
  params <- params[order(as.numeric(sub("[^0-9]*([0-9]+).*", "\\1", sub("single coefficients", "1", params))))]
  file <- file.path(args[2], paste0(routine, ".png"))
  png(file, width = 300 * length(params), height = 330, type = "cairo", pointsize = 11)
  par(mfrow = c(1, length(params)), mar = c(4, 4, 3, 1), oma = c(0, 0, 2, 0))
  # The bound of the roots alone may lie far above the rest; it is cut off at the top.
  ymax <- max(mine$rate[mine$kind != "roots"]) * 1.05
  roots <- any(mine$kind == "roots")
  for (p in params) {
    at <- mine[mine$param == p, ]
    sizes <- sort(unique(at$size))
    get <- function(kind) sapply(sizes, function(s) at$rate[at$kind == kind & at$size == s])
    plot(log2(sizes), get("nalt"), type = "o", pch = 19, col = "#1b6ca8", lwd = 2, ylim = c(0, ymax),
         xaxt = "n", xlab = "input size", ylab = "GB/s (bytes that must move)", main = p)
    axis(1, at = log2(sizes), labels = size_label(sizes), cex.axis = 0.8)
    lines(log2(sizes), get("loop"), type = "o", pch = 17, col = "#d1495b", lwd = 2, lty = 2)
    lines(log2(sizes), get("limit"), type = "o", pch = 15, col = "grey40", lwd = 2, lty = 3)
    if (any(at$kind == "roots"))
      lines(log2(sizes), get("roots"), type = "o", pch = 4, col = "#edae49", lwd = 2, lty = 4)
    grid()
    if (p == params[1])
      legend("bottomleft", c("NALT", "storage-order loop", if (routine == "maxRow") "streaming read" else "memcpy",
                             if (roots) "square roots and divisions alone"),
             col = c("#1b6ca8", "#d1495b", "grey40", "#edae49"), lty = 1:4, pch = c(19, 17, 15, 4), lwd = 2,
             bty = "n", cex = 0.9)
  }
  mtext(routine, outer = TRUE, font = 2)
  dev.off()
  cat("wrote", file, "\n")
}
