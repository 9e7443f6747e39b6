#!/usr/bin/env bash
# The bash completion of ardelink, called as bash calls it; and the zsh one
# read by zsh, where zsh is installed.
# usage: check_completion.sh COMPLETION_DIR
source "$1/ardelink.bash" || exit 1

failures=0
# expect "WORDS ..." "WANTED": completes the last word of WORDS.
expect() {
  local line=$1 wanted=$2
  read -r -a COMP_WORDS <<<"$line"
  [[ $line == *" " ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  _ardelink_complete
  local got="${COMPREPLY[*]}"
  if [[ $got != "$wanted" ]]; then
    echo "'$line': got '$got', want '$wanted'"
    failures=$((failures + 1))
  fi
}

expect "ardelink " "serve cache"
expect "ardelink -f " "text tsv json csv"
expect "ardelink --format=" "text tsv json csv"
expect "ardelink --format t" "text tsv"
expect "ardelink --server " "jpnic= krnic= apnic= arin= afrinic= ripe= lacnic= radb="
expect "ardelink --server a" "apnic= arin= afrinic="
expect "ardelink --server=r" "ripe= radb="
expect "ardelink --server jpnic=" ""
expect "ardelink --no-" "--no-cache --no-config"
expect "ardelink --per" "--per-server"
expect "ardelink --lis" ""
expect "ardelink serve --lis" "--listen"
expect "ardelink-serve --allow" "--allow-host"
expect "ardelink cache " "stats list prune clear path"
expect "ardelink cache p" "prune path"
expect "ardelink --jobs " ""
expect "ardelink --transport " "whois rdap auto"
expect "ardelink --transport=a" "auto"
expect "ardelink --rdap" "--rdap-bootstrap --rdap-ca-file"

# Files for --input and --cache.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
touch "$work/access.log" "$work/answers.sqlite"
expect "ardelink --extract --input $work/acc" "$work/access.log"
expect "ardelink --cache $work/ans" "$work/answers.sqlite"

if command -v zsh >/dev/null; then
  zsh -n "$1/_ardelink" || { echo "_ardelink does not read in zsh"; failures=$((failures + 1)); }
fi

if ((failures > 0)); then
  echo "$failures completions wrong"
  exit 1
fi
echo "completion: every case completes as wanted"
