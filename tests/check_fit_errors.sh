#!/bin/sh
# nalt_fit --data refuses faulty files with a message naming the line and
# the column: each case is a CSV file, the options and the message.
set -u
fit=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
status=0

# case NAME 'CSV' 'OPTIONS' 'EXPECTED MESSAGE'
case_() {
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

case_ missing_value     'y,a,b\n0,1,2\n1,,3\n'            ''             '.csv:3: column '\''a'\'': missing value'
case_ missing_response  'y,a,b\n0,1,2\nNA,2,3\n'          ''             '.csv:3: column '\''y'\'': missing value'
case_ not_a_number      'y,a,b\n0,1,2\n1,2,x3\n'          ''             '.csv:3: column '\''b'\'': '\''x3'\'' is not a finite number'
case_ wrong_fields      'y,a,b\n0,1,2\n1,2\n'             ''             '.csv:3: 2 fields, the header has 3'
case_ constant_column   'y,a,b\n0,1,5\n1,2,5\n2,3,5\n'    ''             'column '\''b'\'' is constant'
case_ one_category      'y,a\n1,1\n1,2\n1,3\n'            ''             '1 category, at least two are needed'
case_ not_in_levels     'y,a\nlo,1\nhi,2\nmid,3\n'        '--levels lo,hi' '.csv:4: column '\''y'\'': response '\''mid'\'' is not one of --levels'
case_ level_unused      'y,a\nlo,1\nhi,2\n'               '--levels lo,mid,hi' 'level '\''mid'\'' of --levels has no observations'
case_ label_no_levels   'y,a\nlo,1\nhi,2\n'               ''             '.csv:2: column '\''y'\'': response '\''lo'\'' is not an integer'
case_ no_response       'z,a\n0,1\n1,2\n'                 ''             '.csv:1: no column named '\''y'\'''
exit $status
