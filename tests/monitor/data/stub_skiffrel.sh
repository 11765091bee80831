#!/bin/sh
# A stand-in for the agent: records its arguments (one a line) in $STUB_ARGS, writes two
# temporary files and names them in the job's list (argument 2), then does what $STUB_MODE says:
#   exit103 / exit104  write the results text (argument 7 of Analyze) and exit with that code
#   exit107            list two sources as not fetched in the job folder's failures.txt, exit 107
#   hang               sleep for ten minutes (the test stops or kills it)
#   stubborn           ignore SIGTERM and sleep (only SIGKILL ends it)
#   crash              kill itself with SIGSEGV
for a in "$@"; do printf '%s\n' "$a"; done > "$STUB_ARGS"
list=$2
a="$STUB_DIR/heap-$3-a"
b="$STUB_DIR/heap-$3-b"
echo heap > "$a"
echo heap > "$b"
printf '%s\n%s' "$a" "$b" > "$list"
case "$STUB_MODE" in
exit103)
    [ "$1" = Analyze ] && printf 'Results\r\nNo problems\r\n' > "$7"
    exit 103 ;;
exit104)
    [ "$1" = Analyze ] && printf 'Results\r\nBroken links: 2\r\n' > "$7"
    exit 104 ;;
exit107)
    folder="${TMPDIR:-/tmp}/vorda-$(id -u)/job-$3"
    mkdir -p "$folder"
    printf 'ftp://logs/a.log\r\nftp://logs/b.log' > "$folder/failures.txt"
    exit 107 ;;
hang)
    exec sleep 600 ;;
stubborn)
    trap '' TERM
    exec sleep 600 ;;
crash)
    kill -SEGV $$ ;;
esac
exit 0
