# What every end-to-end script uses to say what it checked. Sourced:
#   check NAME COMMAND...   prints "ok - NAME" or "not ok - NAME" and counts it
#   eventually COMMAND...   runs COMMAND until it succeeds, for at most about
#                           twenty seconds (a loaded machine or a sanitizer
#                           build is slow; the wait ends as soon as it succeeds)
passed=0
failed=0
check() {
    local name="$1"
    shift
    if "$@"; then
        echo "ok - $name"
        passed=$((passed + 1))
    else
        echo "not ok - $name"
        failed=$((failed + 1))
    fi
}

eventually() {
    for _ in $(seq 400); do "$@" && return 0; sleep 0.05; done
    return 1
}
