#!/bin/bash
# The job "publish" of release.yml: the draft published, once the project
# page serves this tree. deploy-pages can report success and serve what
# was there before (a second deployment of the same commit, a re-run), and
# a page of an earlier attempt of this version holds the same
# download/VERSION/SHA256SUMS: so what is compared are the files that are
# new at every signing, InRelease and download/SHA256SUMS.asc, besides the
# version's SHA256SUMS, each fetched past any cache (a query of its own,
# no-cache), over HTTPS alone and with a time limit, for up to ten minutes
# while the page's servers take it (RECHNER_LIVE_ATTEMPTS tries,
# RECHNER_LIVE_WAIT seconds apart).
packages=(git ca-certificates curl gh)
# shellcheck source=../lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../lib.sh"

step_live() {
    local attempts=${RECHNER_LIVE_ATTEMPTS:-40} wait=${RECHNER_LIVE_WAIT:-15} attempt path differs
    local paths=(apt/dists/stable/InRelease download/SHA256SUMS.asc "download/$VERSION/SHA256SUMS")
    [[ $URL == https://* ]] || error "the project page is $URL, not an https address"
    for ((attempt = 1; attempt <= attempts; attempt++)); do
        differs=""
        for path in "${paths[@]}"; do
            if ! curl --proto =https --proto-redir =https --fail --silent --show-error --location \
                --connect-timeout 10 --max-time 30 -H 'Cache-Control: no-cache' -H 'Pragma: no-cache' \
                -o "$RUNNER_TEMP/served" "$URL$path?run=$GITHUB_RUN_ID-$GITHUB_RUN_ATTEMPT-$attempt"; then
                differs+=" $path (not fetched)"
            elif ! cmp -s "$RUNNER_TEMP/served" "$ARTIFACTS/public/$path"; then
                differs+=" $path"
            fi
        done
        if [[ -z $differs ]]; then
            echo "the project page serves this tree ($attempt): ${paths[*]}"
            return
        fi
        echo "try $attempt: not this tree's:$differs"
        ((attempt == attempts)) || sleep "$wait"
    done
    error "${URL} does not serve this tree after $attempts tries:$differs (doc/release.md, When a job fails)"
}

step_publish() {
    gh release edit "$GITHUB_REF_NAME" --repo "$GITHUB_REPOSITORY" --draft=false
}

run_step "$@"
