# Runs the R examples of README.md and of the package's help pages, and
# checks what their comments claim, bit for bit.
#
#   Rscript examples_test.R README.md r/man
#
# A claim is a comment after an expression: values separated by spaces or
# commas (numbers, fractions such as 1/4, NaN, Inf, NA, or name = value),
# or "rows (..) and (..)" for a matrix; "; " separates the claims of the
# expressions on one line.  Other comments are prose and not checked.
# README blocks that load a library by path (dyn.load) are not run.
suppressPackageStartupMessages(library(NALT))
args <- commandArgs(trailingOnly = TRUE)
readme <- readLines(args[1])
rd_files <- list.files(args[2], pattern = "\\.Rd$", full.names = TRUE)

# The ```r blocks of a Markdown file, as one text each.
md_blocks <- function(lines) {
  open <- grep("^```r\\s*$", lines)
  close <- grep("^```\\s*$", lines)
  lapply(open, function(o) lines[(o + 1):(min(close[close > o]) - 1)])
}
# The \examples{} section of an Rd file.
rd_examples <- function(file) {
  lines <- readLines(file)
  start <- grep("^\\\\examples\\{", lines)
  if (length(start) == 0) return(NULL)
  end <- max(grep("^\\}", lines))
  lines[(start + 1):(end - 1)]
}

value_of <- function(token) {
  token <- trimws(token)
  if (grepl("/", token)) {
    parts <- as.numeric(strsplit(token, "/", fixed = TRUE)[[1]])
    return(parts[1] / parts[2])
  }
  switch(token, "NaN" = NaN, "NA" = NA_real_, "Inf" = Inf, "-Inf" = -Inf, suppressWarnings(as.numeric(token)))
}
number <- "(-?[0-9.]+(/[0-9.]+)?|NaN|NA|-?Inf)"
# A claim as list(values, names, rows), or NULL for prose.
parse_claim <- function(text) {
  text <- trimws(text)
  if (grepl("^rows ", text)) {
    groups <- regmatches(text, gregexpr("\\(([^)]*)\\)", text))[[1]]
    rows <- lapply(groups, function(g) vapply(strsplit(gsub("[()]", "", g), ",")[[1]], value_of, 0))
    if (length(rows) == 0 || any(is.na(unlist(rows)) & !grepl("NA", text))) return(NULL)
    return(list(values = unlist(rows, use.names = FALSE), rows = length(rows)))
  }
  tokens <- strsplit(gsub(",", " ", gsub("\\s*=\\s*", "=", text)), "\\s+")[[1]]
  named <- grepl("=", tokens)
  ok <- grepl(paste0("^([A-Za-z.][A-Za-z0-9._]*=)?", number, "$"), tokens)
  if (length(tokens) == 0 || !all(ok)) return(NULL)
  list(values = vapply(sub(".*=", "", tokens), value_of, 0),
       names = if (any(named)) sub("=.*", "", tokens) else NULL)
}
same_bits <- function(a, b) {
  length(a) == length(b) && all((is.nan(a) & is.nan(b)) | (is.na(a) & !is.nan(a) & is.na(b) & !is.nan(b)) |
    (!is.na(a) & !is.na(b) & a == b & (a != 0 | 1 / a == 1 / b)))
}

checked <- 0
failures <- character()
run <- function(lines, where, env) {
  exprs <- parse(text = lines, keep.source = TRUE)
  refs <- attr(exprs, "srcref")
  last_line <- vapply(refs, function(r) r[3], 0)
  for (i in seq_along(exprs)) {
    value <- withVisible(eval(exprs[[i]], env))$value
    line <- lines[last_line[i]]
    if (!grepl("#", line)) next
    comment <- sub("^[^#]*#", "", line)
    parts <- strsplit(comment, ";", fixed = TRUE)[[1]]
    # The expressions that end on this line, in order: this one's place among them.
    on_line <- which(last_line == last_line[i])
    if (length(parts) != length(on_line) && length(parts) != 1) next
    claim <- parse_claim(parts[if (length(parts) == 1) 1 else match(i, on_line)])
    if (is.null(claim) || (length(parts) == 1 && length(on_line) > 1 && i != max(on_line))) next
    got <- as.vector(if (!is.null(claim$rows)) t(value) else value)
    ok <- is.numeric(got) && same_bits(as.numeric(got), claim$values) &&
      (is.null(claim$rows) || (is.matrix(value) && nrow(value) == claim$rows)) &&
      (is.null(claim$names) || identical(names(value), claim$names))
    checked <<- checked + 1
    if (!ok) failures <<- c(failures, sprintf("%s: %s gives %s", where, trimws(line),
                                              paste(format(value), collapse = " ")))
  }
}

for (b in md_blocks(readme)) {
  if (any(grepl("dyn.load", b, fixed = TRUE))) next
  run(b, "README.md", globalenv())
}
for (f in rd_files) {
  ex <- rd_examples(f)
  if (!is.null(ex)) run(ex, basename(f), new.env())
}
if (length(failures)) {
  cat(failures, sep = "\n")
  quit(status = 1)
}
if (checked < 10) stop("only ", checked, " claims found")
cat(checked, "claims of the README's and the help pages' examples hold\n")
