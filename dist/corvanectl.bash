# bash completion for corvanectl                            -*- shell-script -*-
#
# Completes commands, the commands under `policy` and `instance`, the options of each
# command and the global ones, file names where a path is due, and nothing
# where free text is due (--title, --fact, --add, --by, --reason, the policy
# service options, the passphrase). Self-contained: it needs no helper from the bash-completion
# package.

# The facts and the ruleset options run and simulate share.
_corvanectl_ruleset_options() {
    echo "--fact --ruleset --trust-store --policy-service-url --policy-service-scope" \
         "--policy-service-token --policy-service-pin --policy-service-run-tests"
}

# The options of a command ("policy sign" for one under policy).
_corvanectl_command_options() {
    case $1 in
        keygen) echo "--public-out" ;;
        lint) echo "--ruleset" ;;
        sign) echo "--key-file --out" ;;
        verify) echo "--trust-store --key-file" ;;
        run) echo "--publisher-trust-store --publisher-key --title $(_corvanectl_ruleset_options) --save --force" ;;
        simulate) _corvanectl_ruleset_options ;;
        "instance verify") echo "--template --publisher-trust-store --publisher-key" ;;
        "instance complete" | "instance approve" | "instance reject" | "instance fire-timer")
            [[ $1 == "instance fire-timer" ]] || echo "--by"
            echo "--template --publisher-trust-store --publisher-key --ruleset --trust-store" \
                 "--policy-service-url --policy-service-scope --policy-service-token" \
                 "--policy-service-pin --policy-service-run-tests" ;;
        "instance cancel") echo "--by --reason" ;;
        "policy keygen") echo "--out" ;;
        "policy trust-key") echo "--trust-store --add --add-file" ;;
        "policy list-trust") echo "--trust-store" ;;
        "policy sign") echo "--in --signing-key --out" ;;
        "policy eval") echo "--action --fact --trust-store" ;;
        "policy test") echo "--trust-store" ;;
    esac
}

# What the value of option $1 is: "file", "text", or nothing for a switch.
_corvanectl_option_value() {
    case $1 in
        --key-file | --out | --public-out | --add-file | --publisher-key | --publisher-trust-store | \
            --ruleset | --trust-store | --policy-service-pin | --in | --signing-key | --save | \
            --template)
            echo file ;;
        --passphrase | --title | --fact | --add | --action | --policy-service-url | \
            --policy-service-scope | --policy-service-token | --by | --reason)
            echo text ;;
    esac
}

# How many positional paths a command takes (the template, bundle or output;
# the ruleset and its test cases; the instance file).
_corvanectl_path_count() {
    case $1 in
        validate | lint | sign | verify | simulate | graph | run | keygen | public-key | \
            "policy eval" | "instance "*) echo 1 ;;
        "policy test") echo 2 ;;
        *) echo 0 ;;
    esac
}

_corvanectl() {
    # Bash splits words at "=" and ":" too, so "--out=FILE", "--fact k=v" and
    # "http://host:port" arrive in pieces around "=" and ":" words: join them
    # again into the words as typed.
    local -a words=()
    local i piece
    for ((i = 0; i <= COMP_CWORD; i++)); do
        piece=${COMP_WORDS[i]}
        if ((i > 0)) && [[ $piece == [=:] || ${COMP_WORDS[i - 1]} == [=:] ]]; then
            words[-1]+=$piece
        else
            words+=("$piece")
        fi
    done
    local cword=$((${#words[@]} - 1))
    local word=${words[cword]}
    # The piece under the cursor, the one completions replace.
    local cur=${COMP_WORDS[COMP_CWORD]}
    [[ $cur == [=:] ]] && cur=
    COMPREPLY=()

    # The value of an option, joined ("--out=") or the next word, is completed
    # by its kind: a path, or nothing for free text.
    local option=
    if [[ $word == --*=* ]]; then
        option=${word%%=*}
    elif ((cword > 1)) && [[ ${words[cword - 1]} == -* && ${words[cword - 1]} != *=* ]]; then
        option=${words[cword - 1]}
    fi
    if [[ -n $option ]]; then
        case $(_corvanectl_option_value "$option") in
            file)
                compopt -o filenames 2>/dev/null
                mapfile -t COMPREPLY < <(compgen -f -- "$cur")
                return ;;
            text) return ;;
        esac
        [[ $word == --*=* ]] && return
    fi

    # The command the words so far chose, and whether its path is given.
    local command="" path_given=0
    for ((i = 1; i < cword; i++)); do
        if [[ ${words[i]} == -* ]]; then
            # An option taking a value swallows the next word, unless the
            # value is joined to it.
            if [[ ${words[i]} != *=* && -n $(_corvanectl_option_value "${words[i]}") ]]; then
                ((i++))
            fi
        elif [[ -z $command ]]; then
            command=${words[i]}
        elif [[ $command == policy || $command == instance ]]; then
            command="$command ${words[i]}"
        else
            ((path_given++))
        fi
    done

    local global="--json --passphrase --help"
    if [[ $word == -* ]]; then
        if [[ -z $command ]]; then
            mapfile -t COMPREPLY < <(compgen -W "$global --version" -- "$word")
        else
            mapfile -t COMPREPLY < <(compgen -W "$(_corvanectl_command_options "$command") $global" -- "$word")
        fi
        return
    fi

    case $command in
        "")
            mapfile -t COMPREPLY < <(compgen -W "validate lint sign verify simulate graph run instance keygen public-key policy" -- "$word") ;;
        policy)
            mapfile -t COMPREPLY < <(compgen -W "keygen trust-key list-trust sign eval test" -- "$word") ;;
        instance)
            mapfile -t COMPREPLY < <(compgen -W "show verify complete approve reject fire-timer cancel" -- "$word") ;;
        *)
            if ((path_given < $(_corvanectl_path_count "$command"))); then
                compopt -o filenames 2>/dev/null
                mapfile -t COMPREPLY < <(compgen -f -- "$cur")
            fi ;;
    esac
}

complete -F _corvanectl corvanectl
