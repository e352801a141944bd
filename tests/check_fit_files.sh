#!/bin/sh
# nalt_fit --data on the files users write.  Each case is a CSV file, the
# options and what the output must show: for the files it fits, the
# coefficients under the names R gives them, the separator, the notes; for
# the faulty ones, a message naming the line and the column.  Then the
# path plot and the synthetic data written and read back.
set -u
fit=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
status=0

# fits NAME 'CSV' 'OPTIONS' 'EXPECTED TEXT'...
fits() {
  name=$1; printf '%b' "$2" > "$dir/$name.csv"; opts=$3; shift 3
  # shellcheck disable=SC2086
  out=$("$fit" --data "$dir/$name.csv" --response y $opts --path 2 2>&1)
  rc=$?
  for want in "$@"; do
    if [ $rc -ne 0 ] || ! printf '%s' "$out" | grep -qF -- "$want"; then
      echo "$name: exit $rc, expected 0 and '$want'; got:"; echo "$out"; status=1; return
    fi
  done
  echo "$name: fitted"
}

# refused NAME 'CSV' 'OPTIONS' 'EXPECTED MESSAGE'
refused() {
  printf '%b' "$2" > "$dir/$1.csv"
  # shellcheck disable=SC2086
  out=$("$fit" --data "$dir/$1.csv" --response y $3 --path 2 2>&1)
  rc=$?
  if [ $rc -ne 1 ] || ! printf '%s' "$out" | grep -qF -- "$4"; then
    echo "$1: exit $rc, expected 1 and '$4'; got:"; echo "$out"; status=1
  else
    echo "$1: $(printf '%s' "$out" | head -1)"
  fi
}

rows='0,1.5,male,TRUE\n1,2.5,female,FALSE\n2,0.5,male,FALSE\n0,3.5,female,TRUE\n1,1.0,male,TRUE\n2,2.0,female,FALSE\n0,0.2,male,FALSE\n1,2.2,female,TRUE\n'
fits labels_and_logicals "y,x,sex,smoker\n$rows" '' 'sexmale' 'smokerTRUE' "separator ','"
# R's write.csv: quoted names and labels, row names first under "".
fits r_write_csv '"","y","x","sex"\n"1",0,1.5,"male"\n"2",1,2.5,"female"\n"3",2,0.5,"male"\n"4",0,3.5,"female"\n"5",1,1,"male"\n"6",2,2,"female"\n' \
  '' "note: the unnamed first column holds 1 to 6: R's row names, left out" 'sexmale' 'p = 2'
fits crlf_and_blank_lines 'y,x,g\r\n0,1.5,a\r\n1,2.5,b\r\n2,0.5,a\r\n0,3.5,b\r\n1,1,a\r\n2,2,b\r\n\r\n\r\n' '' 'gb' 'n = 6'
fits byte_order_mark '\357\273\277y,x,g\n0,1.5,a\n1,2.5,b\n2,0.5,a\n0,3.5,b\n1,1,a\n2,2,b\n' '' 'n = 6, p = 2'
fits quoted_separator_and_quote 'y,x,g\n0,1.5,"a, ""x"""\n1,2.5,b\n2,0.5,"a, ""x"""\n0,3.5,b\n1,1,"a, ""x"""\n2,2,b\n' '' 'gb' 'p = 2'
fits write_csv2 'y;x;g\n0;1,5;a\n1;2,5;b\n2;0,5;a\n0;3,5;b\n1;1;a\n2;2;b\n' '' "separator ';' with decimal commas" 'gb'
fits tab_separated 'y\tx\tg\n0\t1.5\ta\n1\t2.5\tb\n2\t0.5\ta\n0\t3.5\tb\n1\t1\ta\n2\t2\tb\n' '' 'separator tab' 'gb'
fits sep_option 'y;x\n0;1,5\n1;2,5\n0;0,5\n1;3,5\n' '--sep ;' 'p = 1'
fits scientific 'y,x\n0,1.5e0\n1,-2.5E-1\n0,+.5\n1,3.\n' '' 'p = 1'
fits penalised_despite_dependence 'y,a,b\n0,1,2\n1,2,4\n0,3,6\n1,4,8\n0,2,4\n1,5,10\n' '--penalties 0.1,0.05' 'group lasso'
fits unpenalised_title 'y,x\n0,1.5\n1,2.5\n0,0.5\n1,3.5\n0,2\n1,1\n' '--penalties 0' 'sequential logit, unpenalised'
# The separator is the header's most frequent one outside quotes, a tie going to ','.
fits quoted_separator_in_name 'y,"dose;mg;kg"\n0,1.5\n1,2.5\n0,0.5\n1,3.5\n0,1\n1,2\n' '' "separator ','" 'dose;mg;kg'
fits separator_tie 'y,a;b,c;d\n0,1.5,2\n1,2.5,1\n0,0.5,3\n1,3.5,0\n0,1,1\n1,2,2\n' '' "separator ','" 'n = 6, p = 2'
# R's logical constants as read.csv takes them: T and TRUE, F and FALSE, mixed, are one
# covariate; true/false are labels there, a dummy named 'smokertrue'.
fits logical_spellings 'y,x,smoker\n0,1.5,TRUE\n1,2.5,F\n2,0.5,FALSE\n0,3.5,T\n1,1.0,T\n2,2.0,FALSE\n0,0.2,F\n1,2.2,TRUE\n' \
  '' 'smokerTRUE' 'n = 8, p = 2'
fits true_false_labels 'y,x,smoker\n0,1.5,true\n1,2.5,false\n2,0.5,false\n0,3.5,true\n1,1.0,true\n2,2.0,false\n0,0.2,false\n1,2.2,true\n' \
  '' 'smokertrue' 'n = 8, p = 2'
# The weights column is no covariate; a ';' file's weights have decimal commas.
fits weights_column 'y,w,x,g\n0,1,1.5,a\n1,2,2.5,b\n2,0.5,0.5,a\n0,0,3.5,b\n1,1e0,1,a\n2,3,2,b\n' '--weights w' 'n = 6, p = 2'
fits weights_decimal_comma 'y;w;x\n0;0,5;1,5\n1;2;2,5\n0;1,5;0,5\n1;1;3,5\n' '--weights w' "separator ';'" 'p = 1'
# An unnamed first column is R's row names whatever it holds: a subset's, na.omit()'s, rep()'s.
fits row_names_not_numbers ',y,a\nx,0,1\n"a b",1,2\n12,0,1.5\n' '' \
  "note: the unnamed first column holds R's row names ('x' to '12'), left out" 'n = 3, p = 1'
fits row_names_1_to_5_then_x '"","y","a"\n"1",0,1\n"2",1,2\n"3",0,3\n"4",1,1\n"5",0,2\n"x",1,3\n' '' \
  "R's row names ('1' to 'x'), left out" 'n = 6, p = 1'


refused missing_value     'y,a,b\n0,1,2\n1,,3\n'            ''             '.csv:3: column '\''a'\'': missing value'
# A missing value is an empty field, NA, NaN or '.', in every column alike.
refused dot_in_labels     'y,g\n0,a\n1,.\n0,b\n1,a\n'       ''             ".csv:3: column 'g': missing value"
refused missing_response  'y,a,b\n0,1,2\nNA,2,3\n'          ''             '.csv:3: column '\''y'\'': missing value'
refused wrong_fields      'y,a,b\n0,1,2\n1,2\n'             ''             '.csv:3: 2 fields, the header has 3'
refused constant_column   'y,a,b\n0,1,5\n1,2,5\n2,3,5\n'    ''             'column '\''b'\'' is constant'
refused one_category      'y,a\n1,1\n1,2\n1,3\n'            ''             '1 category, at least two are needed'
refused not_in_levels     'y,a\nlo,1\nhi,2\nmid,3\n'        '--levels lo,hi' '.csv:4: column '\''y'\'': response '\''mid'\'' is not one of --levels'
refused repeated_level    'y,a\nlo,1\nhi,2\n'               '--levels lo,lo,hi' "level 'lo' is repeated in --levels"
refused empty_level       'y,a\nlo,1\nhi,2\n'               '--levels lo,,hi' '--levels has an empty level'
refused level_unused      'y,a\nlo,1\nhi,2\n'               '--levels lo,mid,hi' 'level '\''mid'\'' of --levels has no observations'
refused label_no_levels   'y,a\nlo,1\nhi,2\n'               ''             '.csv:2: column '\''y'\'': response '\''lo'\'' is not an integer'
refused no_response       'z,a\n0,1\n1,2\n'                 ''             '.csv:1: no column named '\''y'\'''
refused not_a_number      'y,a,b\n0,1,2\n1,2,x3\n'          ''             ".csv:3: column 'b': 'x3' is not a number in decimal or scientific notation"
refused hex_number        'y,a\n0,1\n1,0x10\n0,3\n'         ''             ".csv:3: column 'a': '0x10' is not a number"
refused minus_alone       'y,a\n0,1\n1,-\n0,3\n'           ''             ".csv:3: column 'a': '-' is not a number"
refused exponent_no_digits 'y,a\n0,1\n1,2e\n0,3\n'         ''             ".csv:3: column 'a': '2e' is not a number"
refused infinite_number   'y,a\n0,1\n1,1e999\n0,3\n'        ''             ".csv:3: column 'a': '1e999' is not a number"
refused duplicate_names   'y,a,a\n0,1,2\n1,2,3\n'           ''             ".csv:1: columns 2 and 3 are both named 'a'"
refused blank_name        'y,,b\n0,1,2\n1,2,3\n0,3,1\n'     ''             '.csv:1: column 2 has no name'
refused blank_name_after_row_names ',y,,b\n1,0,1,2\n2,1,2,3\n' '' '.csv:1: column 3 has no name'
refused duplicate_first_name 'y,a,y\n0,1,2\n1,2,3\n'         ''             ".csv:1: columns 1 and 3 are both named 'y'"
refused dummy_clash       'y,s,smale\n0,female,1\n1,male,0\n0,male,1\n' '' "two covariates are named 'smale'"
refused one_label         'y,a,s\n0,1,m\n1,2,m\n0,3,m\n'    ''             "column 3 ('s') holds one label, 'm'"
refused open_quote        'y,a\n0,1\n1,"2\n'                ''             '.csv:3: malformed quoted field'
refused dependent         'y,a,b\n0,1,2\n1,2,4\n0,3,6\n1,4,8\n0,2,4\n1,5,10\n' '--penalties 0' "'b' is a combination of 'a'"
refused dependent_dummies 'y,g,a\n0,u,1\n1,v,0\n0,w,0\n1,u,1\n0,v,0\n1,w,0\n' '--penalties 0.01,0' "'a' is a combination of 'gv', 'gw'"
refused decimal_point_in_semicolon_file 'y;a\n0;1.5\n1;2\n0;3\n' '' ".csv:2: column 'a': '1.5' is not a number"
refused response_only     'y\n0\n1\n0\n'                    ''             ".csv:1: no covariate columns besides the response 'y'"
refused response_and_weights 'y,w\n0,1\n1,2\n'             '--weights w'  "no covariate columns besides the response 'y' and the weights 'w'"
# Weights are finite numbers >= 0, not all 0, and no category's all 0.
refused weight_missing    'y,w,a\n0,1,1\n1,NA,2\n0,1,3\n'   '--weights w'  ".csv:3: column 'w': missing value"
refused weight_not_number 'y,w,a\n0,1,1\n1,x,2\n0,1,3\n'    '--weights w'  ".csv:3: column 'w': weight 'x' is not a finite number"
refused weight_infinite   'y,w,a\n0,1,1\n1,1e999,2\n0,1,3\n' '--weights w' ".csv:3: column 'w': weight '1e999' is not a finite number"
refused weight_negative   'y,w,a\n0,1,1\n1,-1,2\n0,1,3\n'   '--weights w'  ".csv:3: column 'w': weight '-1' is negative"
refused weights_all_zero  'y,w,a\n0,0,1\n1,0,2\n0,0,3\n'    '--weights w'  ".csv: column 'w': every weight is 0"
refused category_weight_zero 'y,w,a\n0,1,1\n1,0,2\n0,2,3\n' '--weights w'  "column 'w': every observation of category '1' has weight 0"
refused no_weights_column 'y,w,a\n0,1,1\n1,1,2\n'            '--weights v'  ".csv:1: no column named 'v' for the weights"
refused weights_response  'y,w,a\n0,1,1\n1,1,2\n'            '--weights y'  "column 'y' cannot be both the response and the weights"

# The plot: a well-formed SVG with a line per covariate that enters.
if "$fit" --n 500 --p 6 --true 3 --path 5 --plot "$dir/path.svg" > /dev/null &&
  /usr/bin/python3 - "$dir/path.svg" <<'PY'
import sys, xml.dom.minidom
doc = xml.dom.minidom.parse(sys.argv[1])
lines = doc.getElementsByTagName("polyline")
assert doc.documentElement.tagName == "svg" and len(lines) >= 3, len(lines)
print("plot: ok,", len(lines), "covariates drawn")
PY
then :; else echo "plot: not written or not well-formed"; status=1; fi
if "$fit" --n 500 --path 3 --plot "$dir/path.png" > /dev/null 2>&1; then
  echo "plot: a .png name was taken"; status=1
fi

# The synthetic data written and fitted again: the same path.
"$fit" --n 400 --p 5 --true 2 --path 4 --write-data "$dir/data.csv" | awk 'NF > 5 && $1 ~ /^[0-9.]+$/ {print $1, $2, $5}' > "$dir/a"
"$fit" --data "$dir/data.csv" --response y --path 4 | awk 'NF > 5 && $1 ~ /^[0-9.]+$/ {print $1, $2, $3}' > "$dir/b"
if [ -s "$dir/a" ] && cmp -s "$dir/a" "$dir/b"; then echo "write-data: ok"; else
  echo "write-data: the path differs"; cat "$dir/a" "$dir/b"; status=1; fi

# A file's weights and quoted names written and fitted again: the same path (with a
# group per column, as a label column comes back as its dummies).  The
# weights column is "weights", '_' added while a covariate has the name.
printf 'y,weights,g,w\n0,1.5,a,1\n1,2.5,"b, ""x""",2\n2,0.5,a,0.5\n0,3.5,"b, ""x""",1\n1,1,a,3\n2,2,"b, ""x""",1\n0,0.7,a,2\n' > "$dir/w.csv"
"$fit" --data "$dir/w.csv" --response y --weights w --path 3 --groups column --write-data "$dir/w2.csv" 2>/dev/null | sed 1d | grep -v '^fitted in' > "$dir/a"
"$fit" --data "$dir/w2.csv" --response y --weights weights_ --path 3 --groups column 2>/dev/null | sed 1d | grep -v '^fitted in' > "$dir/b"
if [ "$(head -1 "$dir/w2.csv")" = 'y,weights,"gb, ""x""",weights_' ] && [ -s "$dir/a" ] && cmp -s "$dir/a" "$dir/b"; then
  echo "write-data with weights: ok"; else
  echo "write-data with weights: the header or the path differs"; head -1 "$dir/w2.csv"; cat "$dir/a" "$dir/b"; status=1; fi

# A bad option names the option and the reason, with status 2.
bad_option() {
  name=$1; want=$2; shift 2
  out=$("$fit" "$@" 2>&1)
  rc=$?
  if [ $rc -ne 2 ] || ! printf '%s' "$out" | grep -qF -- "$want" || printf '%s' "$out" | grep -q '^usage:'; then
    echo "$name: exit $rc, expected 2 and '$want' without the usage; got:"; echo "$out"; status=1
  else
    echo "$name: $(printf '%s' "$out" | head -1)"
  fi
}
bad_option negative_penalty "nalt_fit: --penalties: '-1' is below 0" --penalties -1
bad_option no_levels "nalt_fit: --path: '0' is out of range" --path 0
bad_option blank_separator "nalt_fit: --sep: ' ' is not a separator" --sep ' '
bad_option true_over_p "nalt_fit: --true: 6 covariates with an effect, but --p gives 3" --p 3 --true 6
bad_option not_a_number "nalt_fit: --tol: 'x' is not a number" --tol x
bad_option zero_tolerance "nalt_fit: --tol: the tolerance must be above 0" --tol 0
bad_option bad_groups "nalt_fit: --groups: 'terms' is neither 'term' nor 'column'" --groups terms
bad_option unknown_option "nalt_fit: --lamda: no such option" --lamda 1
bad_option missing_value "nalt_fit: --path: needs a value" --path

# One level: the top of the path, a number.
out=$("$fit" --n 300 --p 4 --true 2 --path 1 2>&1)
if [ $? -eq 0 ] && printf '%s\n' "$out" | awk 'NF > 5 && $1 ~ /^[0-9]/ {n++; if ($1 !~ /^[0-9]+\.[0-9]+$/) bad = 1} END {exit !(n == 1 && !bad)}'; then
  echo "one_level: ok"; else echo "one_level: expected one level with a number for its penalty; got:"; echo "$out"; status=1; fi
# The default path ends at 2% of its top.
out=$("$fit" --n 300 --p 4 --true 2 --path 5 --coef "$dir/path5.csv" 2>&1)
if awk -F, 'NR > 1 {l[$1] = $2} END {r = l[5] / l[1]; exit !(r > 0.02 * (1 - 1e-12) && r < 0.02 * (1 + 1e-12))}' "$dir/path5.csv"; then
  echo "path_end: ok"; else echo "path_end: the last level is not 2% of the top"; status=1; fi

# Weights are frequencies: the weighted file and its rows repeated give one fit.
printf 'y,w,x,g\n0,2,1.5,a\n1,1,2.5,b\n2,3,0.5,a\n0,1,3.5,b\n1,2,1,a\n2,1,2,b\n0,1,0.2,b\n1,3,2.2,a\n' > "$dir/weighted.csv"
awk -F, 'NR == 1 {print "y,x,g"; next} {for (i = 0; i < $2; i++) print $1 "," $3 "," $4}' "$dir/weighted.csv" > "$dir/repeated.csv"
"$fit" --data "$dir/weighted.csv" --response y --weights w --penalties 0.01,0 --coef "$dir/cw.csv" > /dev/null 2>&1
"$fit" --data "$dir/repeated.csv" --response y --penalties 0.01,0 --coef "$dir/cr.csv" > /dev/null 2>&1
if [ -s "$dir/cw.csv" ] && paste -d, "$dir/cw.csv" "$dir/cr.csv" | awk -F, 'NR > 1 {d = $5 - $10; if (d < 0) d = -d; if (d > 1e-8) bad = 1} END {exit bad}'; then
  echo "weights_as_frequencies: ok"; else echo "weights_as_frequencies: the weighted and the repeated fits differ"; status=1; fi

# --groups term (the default): a column of labels enters the path as one
# group, all its dummies at one level; --groups column lets each enter alone.
printf 'y,x,g\n' > "$dir/groups.csv"
awk 'BEGIN {srand(5); for (i = 0; i < 300; i++) {x = rand(); u = rand(); g = u < 0.33 ? "a" : u < 0.66 ? "b" : "c";
  e = (g == "b" ? 1.5 : g == "c" ? 0.3 : 0) + x; print (rand() < 1 / (1 + exp(-e)) ? 0 : 1) "," x "," g}}' >> "$dir/groups.csv"
"$fit" --data "$dir/groups.csv" --response y --path 12 --coef "$dir/gt.csv" > /dev/null 2>&1
"$fit" --data "$dir/groups.csv" --response y --path 12 --groups column --coef "$dir/gc.csv" > /dev/null 2>&1
entered() { awk -F, -v t="$2" '$3 == t && $5 != 0 && !seen {print $1; seen = 1}' "$1"; }
if [ -n "$(entered "$dir/gt.csv" gb)" ] && [ "$(entered "$dir/gt.csv" gb)" = "$(entered "$dir/gt.csv" gc)" ] &&
   [ "$(entered "$dir/gc.csv" gb)" != "$(entered "$dir/gc.csv" gc)" ]; then
  echo "groups_term: ok"; else
  echo "groups_term: gb and gc entered at $(entered "$dir/gt.csv" gb), $(entered "$dir/gt.csv" gc) (term) and" \
    "$(entered "$dir/gc.csv" gb), $(entered "$dir/gc.csv" gc) (column)"; status=1; fi

# A level that does not converge: status 3 and a warning naming it.
out=$("$fit" --n 400 --p 5 --true 2 --path 3 --max-iter 2 2>&1)
rc=$?
if [ $rc -eq 3 ] && printf '%s' "$out" | grep -q 'warning: 2 of 3 levels stopped at the iteration limit (2) before converging: level 2, 3'; then
  echo "not_converged: ok"; else echo "not_converged: exit $rc; got:"; echo "$out"; status=1; fi
# Separated data: said so, naming the covariate, with status 3.
printf 'y,x,z\n0,0.1,1\n0,0.4,2\n0,0.2,1.5\n0,0.3,0.5\n1,0.6,1\n1,0.9,2\n1,0.7,0.7\n1,0.8,1.2\n' > "$dir/separated.csv"
out=$("$fit" --data "$dir/separated.csv" --response y --penalties 0 --max-iter 20000 2>&1)
rc=$?
if [ $rc -eq 3 ] && printf '%s' "$out" | grep -q "the data are separated at the step(s) of category '0' by 'x'"; then
  echo "separated: ok"; else echo "separated: exit $rc; got:"; echo "$out"; status=1; fi
# ... also where the level stops at the iteration limit first.
out=$("$fit" --data "$dir/separated.csv" --response y --penalties 0 --max-iter 3 2>&1)
rc=$?
if [ $rc -eq 3 ] && printf '%s' "$out" | grep -q "stopped at the iteration limit (3)" &&
   printf '%s' "$out" | grep -q "the data are separated at the step(s) of category '0' by 'x'"; then
  echo "separated_at_the_limit: ok"; else echo "separated_at_the_limit: exit $rc; got:"; echo "$out"; status=1; fi

# --help on stdout, status 0.
if "$fit" --help 2>/dev/null | grep -q '^usage: nalt_fit'; then echo "help: ok"; else echo "help: not on stdout with status 0"; status=1; fi
exit $status
