#!/bin/bash
# The job "draft" of release.yml: the tag's GitHub release, as a draft,
# with NEWS.md's newest entry and the fingerprints of the keys of the
# tree's keyring as its notes (written into the run's summary as well),
# and the files of download/VERSION/ as its assets. At most one release
# per tag: a draft that an earlier attempt made gets these notes and
# exactly these files (an asset that the tree no longer has is deleted);
# a published release is never touched: with immutable releases its files
# cannot be replaced, and without them replacing them changes what users
# have checked already (doc/release.md, "When a job fails").
packages=(git ca-certificates gpg gh)
# shellcheck disable=SC2153 # (VERSION is the workflow's)
# shellcheck source=../lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../lib.sh"

step_notes() {
    local fingerprints fingerprint home=$RUNNER_TEMP/gnupg-notes
    mkdir -m 700 "$home"
    mapfile -t fingerprints < <(gpg --homedir "$home" --batch --quiet --show-keys --with-colons \
        "$ARTIFACTS/public/apt/rechner-archive-keyring.gpg" | fingerprints)
    gpgconf --homedir "$home" --kill all || true
    rm -rf "$home"
    ((${#fingerprints[@]})) || error "the tree's apt/rechner-archive-keyring.gpg holds no key"
    {
        awk '/^## / { entries++; next } entries == 1' NEWS.md
        echo
        echo "The apt repository and \`download/$VERSION/SHA256SUMS\` are signed with the"
        echo "project's keys; the keyring of this release (the package"
        echo "\`rechner-archive-keyring\`) holds the keys with these fingerprints:"
        echo
        for fingerprint in "${fingerprints[@]}"; do
            echo "- \`$(sed 's/.\{4\}/& /g; s/ $//' <<<"$fingerprint")\`"
        done
        echo
        echo "[SECURITY.md](https://github.com/$GITHUB_REPOSITORY/blob/$GITHUB_REF_NAME/SECURITY.md)"
        echo "says how to check a download's signature and provenance."
    } >"$RUNNER_TEMP/notes.md"
    cat "$RUNNER_TEMP/notes.md" >>"$GITHUB_STEP_SUMMARY"
}

step_draft() {
    local tag=$GITHUB_REF_NAME releases files=() names=() file asset assets
    for file in "$ARTIFACTS/public/download/$VERSION"/*; do
        files+=("$file")
        names+=("${file##*/}")
    done
    ((${#files[@]})) || error "the tree has no download/$VERSION/"
    # The releases of the tag, drafts too: each its id and whether it is a
    # draft. (jq's variable, not the shell's.)
    # shellcheck disable=SC2016
    mapfile -t releases < <(TAG=$tag gh api --paginate "repos/$GITHUB_REPOSITORY/releases" \
        --jq '.[] | select(.tag_name == $ENV.TAG) | "\(.id) \(.draft)"')
    case ${#releases[@]} in
        0)
            gh release create "$tag" --repo "$GITHUB_REPOSITORY" --draft --verify-tag \
                --title "$tag" --notes-file "$RUNNER_TEMP/notes.md" "${files[@]}"
            echo "the draft $tag: made, with ${#files[@]} files"
            ;;
        1)
            [[ ${releases[0]} == *' true' ]] ||
                error "the release $tag is published already (id ${releases[0]% *}): it is left as it is (doc/release.md)"
            gh release edit "$tag" --repo "$GITHUB_REPOSITORY" --title "$tag" --notes-file "$RUNNER_TEMP/notes.md"
            mapfile -t assets < <(gh api --paginate "repos/$GITHUB_REPOSITORY/releases/${releases[0]% *}/assets" --jq '.[].name')
            for asset in "${assets[@]}"; do
                [[ -z $asset || " ${names[*]} " == *" $asset "* ]] && continue
                gh release delete-asset "$tag" "$asset" --repo "$GITHUB_REPOSITORY" --yes
                echo "deleted from the draft: $asset, which this tree does not have"
            done
            gh release upload "$tag" --repo "$GITHUB_REPOSITORY" --clobber "${files[@]}"
            echo "the draft $tag: brought up to date, with ${#files[@]} files"
            ;;
        *)
            error "the tag $tag has ${#releases[@]} releases (${releases[*]}): delete all but one"
            ;;
    esac
}

run_step "$@"
