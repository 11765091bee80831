#!/bin/sh
# A stand-in editor for the tests: writes how many arguments it got, then each on a line of its
# own, to the file named by $STUB_EDITOR_OUT.
{
    echo "$#"
    for argument in "$@"; do
        printf '%s\n' "$argument"
    done
} > "$STUB_EDITOR_OUT.tmp" && mv "$STUB_EDITOR_OUT.tmp" "$STUB_EDITOR_OUT"
