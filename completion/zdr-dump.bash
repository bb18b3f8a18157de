# bash completion for zdr-dump: its options, .zdr files and the code pages.
_zdr_dump()
{
    local cur prev
    cur=${COMP_WORDS[COMP_CWORD]}
    prev=${COMP_WORDS[COMP_CWORD-1]}
    if [[ $prev == --codepage ]]; then
        COMPREPLY=($(compgen -W "874 932 936 949 950 1250 1251 1252 1253 1254 1255 1256 1257 1258" -- "$cur"))
        return
    fi
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "--json --gpx --codepage --help --version -h -V" -- "$cur"))
        return
    fi
    # .zdr files, and folders to go into.
    COMPREPLY=($(compgen -f -X '!*.[zZ][dD][rR]' -- "$cur") $(compgen -d -- "$cur"))
}
complete -o filenames -F _zdr_dump zdr-dump
