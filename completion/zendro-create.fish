# fish completion for zendro-create: its options, .gpx files, the code pages and icon numbers.
complete -c zendro-create -f -a '(__fish_complete_suffix .gpx)'
complete -c zendro-create -s o -l output -r -F -d 'The output file (- for standard output), or a folder for several inputs'
complete -c zendro-create -l points -x -a 'wpt rtept trkpt wpt,rtept wpt,trkpt rtept,trkpt wpt,rtept,trkpt' -d 'The elements that become points'
complete -c zendro-create -l every -x -d 'Keep every Nth point of each route or track'
complete -c zendro-create -l spacing -x -d 'Keep a route or track point only so many metres from the last one kept'
complete -c zendro-create -l within -x -d 'Keep the points within SOUTH,WEST,NORTH,EAST (degrees)'
complete -c zendro-create -l near -x -d 'Keep the points at most KM from LAT,LON'
complete -c zendro-create -l dedupe -d 'Leave out a point that repeats an earlier one'
complete -c zendro-create -l merge -d 'All inputs into the one output file'
complete -c zendro-create -l split -d 'Points no one file holds into numbered files'
complete -c zendro-create -l category -x -d 'The Category template for this run'
complete -c zendro-create -l name -x -d 'The Name template for this run'
complete -c zendro-create -l info1 -x -d 'The Additional Info Line 1 template'
complete -c zendro-create -l info2 -x -d 'The Additional Info Line 2 template'
complete -c zendro-create -l info3 -x -d 'The Additional Info Line 3 template'
complete -c zendro-create -l icon -x -a '(seq 1 18)' -d 'The icon number for this run'
complete -c zendro-create -l save -d "Keep this run's templates and icon number"
complete -c zendro-create -l icon-by-sym -d "Each point's icon from its waypoint's symbol"
complete -c zendro-create -l icon-map -r -F -d 'The icon map from a file'
complete -c zendro-create -l list-icon-map -d 'Show the icon map in use'
complete -c zendro-create -l device-text -d 'The texts as the device shows them'
complete -c zendro-create -l codepage -x -a '874 932 936 949 950 1250 1251 1252 1253 1254 1255 1256 1257 1258' -d "The device's code page"
complete -c zendro-create -s n -l dry-run -d 'Read and check everything, write nothing'
complete -c zendro-create -s y -l yes -d 'Replace an existing output file without asking'
complete -c zendro-create -s q -l quiet -d 'Tell failures only'
complete -c zendro-create -l open -d "Hand each written file to the desktop's program"
complete -c zendro-create -s h -l help -d 'Show the help'
complete -c zendro-create -s V -l version -d 'Show the version'
