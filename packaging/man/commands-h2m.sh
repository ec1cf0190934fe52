#!/bin/bash
# Writes the COMMANDS section of ostra-cli's manual, as a help2man include file, from every
# command's own --help: the manual lists exactly the options the tool takes.
#   commands-h2m.sh OSTRA_CLI > commands.h2m
set -euo pipefail
tool="$1"

# The subcommands a help text lists, in its order.
subcommands_in() {
    awk '/^Subcommands:/ {on = 1; next} on && /^  [a-z]/ {print $1}' <<<"$1"
}

commands="$(subcommands_in "$("$tool" --help)")"
[ -n "$commands" ] || { echo "no commands in $tool --help" >&2; exit 1; }

# One command's section, from its --help.
command_section() {
    awk '
        # For roff: backslashes and minus signs escaped, no line begins with a dot or a quote.
        function roff(text) {
            gsub(/\\/, "\\e", text)
            gsub(/-/, "\\-", text)
            if (text ~ /^[.\047]/) {
                text = "\\&" text
            }
            return text
        }
        # One option or positional: its name column, then its description.
        function keep() {
            if (name != "" && name != "-h,--help" && name != "--version") {
                count++
                names[count] = name
                descriptions[count] = description
            }
            name = ""
            description = ""
        }
        /^Usage: / { usage = substr($0, 8); next }
        /^(Options|Positionals):$/ { listing = 1; next }
        /^Subcommands:$/ { listing = 0; subcommands = 1; next }
        subcommands { next }
        !listing && NF > 0 { about = about (about == "" ? "" : " ") $0; next }
        listing && /^  [^ ]/ {
            keep()
            line = substr($0, 3)
            if (match(line, /   */)) {
                name = substr(line, 1, RSTART - 1)
                description = substr(line, RSTART + RLENGTH)
            } else {
                name = line
            }
            next
        }
        listing && /^    / {
            sub(/^ +/, "")
            description = description (description == "" ? "" : " ") $0
            next
        }
        END {
            keep()
            print ".SS \"" roff(usage) "\""
            print roff(about)
            for (i = 1; i <= count; i++) {
                print ".TP"
                print "\\fB" roff(names[i]) "\\fR"
                print roff(descriptions[i])
            }
        }
    ' <<<"$1"
}

echo "[COMMANDS]"
for command in $commands; do
    help="$("$tool" "$command" --help)"
    command_section "$help"
    # A command's own subcommands (serials show, serials settle) follow it.
    for subcommand in $(subcommands_in "$help"); do
        command_section "$("$tool" "$command" "$subcommand" --help)"
    done
done
