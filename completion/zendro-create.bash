# bash completion for zendro-create: its options, .gpx files, the code pages, icon numbers and point kinds.
_zendro_create()
{
    local cur prev
    cur=${COMP_WORDS[COMP_CWORD]}
    prev=${COMP_WORDS[COMP_CWORD-1]}
    case $prev in
        --icon)
            COMPREPLY=($(compgen -W "$(seq 1 18)" -- "$cur"))
            return ;;
        --codepage)
            COMPREPLY=($(compgen -W "874 932 936 949 950 1250 1251 1252 1253 1254 1255 1256 1257 1258" -- "$cur"))
            return ;;
        -o|--output|--icon-map)
            COMPREPLY=($(compgen -f -- "$cur"))
            return ;;
        --points)
            # A comma-separated list: the kinds not named yet, after the last comma.
            local done=${cur%,*} last=${cur##*,} left="" kind
            [[ $cur == *,* ]] && done="$done," || done=""
            for kind in wpt rtept trkpt; do [[ ",$done" == *",$kind,"* ]] || left="$left $kind"; done
            COMPREPLY=($(compgen -P "$done" -W "$left" -- "$last"))
            return ;;
        --category|--name|--info1|--info2|--info3|--every|--spacing|--within|--near|--title|--threads)
            return ;;
    esac
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "--output --title --points --every --spacing --within --near --dedupe --merge --split --category --name --info1 --info2 --info3 --icon
            --save --icon-by-sym --icon-map --list-icon-map --device-text --codepage --threads --dry-run --yes --quiet --open
            --help --version -o -n -y -q -h -V" -- "$cur"))
        return
    fi
    # .gpx files, and folders to go into.
    COMPREPLY=($(compgen -f -X '!*.[gG][pP][xX]' -- "$cur") $(compgen -d -- "$cur"))
}
complete -o filenames -F _zendro_create zendro-create
