# bash completion for ardelink and ardelink-serve

_ardelink_options='--help --version --english --all-log --trace --append --feed
  --timeout --attempts --logs --format --jobs --server --cache --no-cache
  --max-age --refresh --per-server --extract --input --ask-special --route --refusal-pause
  --config --no-config --lang --asn --transport --rdap-bootstrap --rdap-ca-file'
_ardelink_serve_options='--listen --allow-host --connections --queue
  --request-timeout --header-timeout'
_ardelink_formats='text tsv json csv'
_ardelink_transports='whois rdap auto'
_ardelink_registries='jpnic krnic apnic arin afrinic ripe lacnic radb'
_ardelink_cache_words='stats list prune clear path'

_ardelink_complete() {
  local current=${COMP_WORDS[COMP_CWORD]}
  local previous=
  ((COMP_CWORD > 0)) && previous=${COMP_WORDS[COMP_CWORD - 1]}
  COMPREPLY=()

  # The subcommand, if the first argument names one.
  local command=
  if [[ ${COMP_WORDS[0]##*/} == ardelink-serve ]]; then
    command=serve
  elif ((COMP_CWORD > 1)); then
    case ${COMP_WORDS[1]} in
      serve | cache) command=${COMP_WORDS[1]} ;;
    esac
  fi

  if [[ $command == cache ]]; then
    ((COMP_CWORD == 2)) && COMPREPLY=($(compgen -W "$_ardelink_cache_words" -- "$current"))
    return 0
  fi

  # --name=VALUE completes the value.
  if [[ $current == --*=* ]]; then
    previous=${current%%=*}
    current=${current#*=}
  fi

  case $previous in
    -f | --format)
      COMPREPLY=($(compgen -W "$_ardelink_formats" -- "$current"))
      return 0
      ;;
    --server)
      if [[ $current == *=* ]]; then
        return 0
      fi
      compopt -o nospace 2>/dev/null
      COMPREPLY=($(compgen -S = -W "$_ardelink_registries" -- "$current"))
      return 0
      ;;
    --transport)
      COMPREPLY=($(compgen -W "$_ardelink_transports" -- "$current"))
      return 0
      ;;
    --cache | --input | --rdap-bootstrap | --rdap-ca-file)
      compopt -o filenames 2>/dev/null
      COMPREPLY=($(compgen -f -- "$current"))
      return 0
      ;;
    --feed | --timeout | --attempts | -j | --jobs | --max-age | --per-server | \
      --listen | --allow-host | --connections | --queue | --request-timeout | \
      --header-timeout)
      return 0
      ;;
  esac

  if [[ $current == -* ]]; then
    local words=$_ardelink_options
    [[ $command == serve ]] && words="$words $_ardelink_serve_options"
    COMPREPLY=($(compgen -W "$words" -- "$current"))
    return 0
  fi

  if ((COMP_CWORD == 1)) && [[ -z $command ]]; then
    COMPREPLY=($(compgen -W "serve cache" -- "$current"))
  fi
  return 0
}

complete -F _ardelink_complete ardelink ardelink-serve
