# fish completion for zdr-dump: its options, .zdr files and the code pages.
complete -c zdr-dump -f -a '(__fish_complete_suffix .zdr)'
complete -c zdr-dump -l json -d 'The content as JSON'
complete -c zdr-dump -l gpx -d 'The points as a GPX document'
complete -c zdr-dump -l codepage -x -a '874 932 936 949 950 1250 1251 1252 1253 1254 1255 1256 1257 1258' -d 'Read the texts in this code page'
complete -c zdr-dump -s h -l help -d 'Show the help'
complete -c zdr-dump -s V -l version -d 'Show the version'
