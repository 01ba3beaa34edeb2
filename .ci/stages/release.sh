about="the release as release.yml makes it (.ci/jobs/here.py), each job in a minimal Debian 12 system that holds what it installs: ci.yml's jobs stages and products, which give out the first stages' artifacts; make (unsigned, without a secret), sign (each product compared with the rebuild's, then signed by two throwaway keys); the rehearsal's check: five releases on top of each other, through a key change, a leaked signing subkey and a leaked primary key, served over HTTP and fetched and installed as users do (apt in throwaway Debian 12 and 13 systems, piuparts, the downloads, the site), tampered trees and an older tag's re-run refused; attest; draft against a stand-in for the code host (a new draft, an earlier attempt's, a published release refused); publish, once a server of its own serves this tree over HTTPS and not an earlier attempt's"
cores=3 shares=(port-8642 mounts-piuparts)  # (the servers of its checks: 127.0.0.1:8642 to 8649; piuparts' chroots mounted under its scratch folder)
# What the job check declares (.ci/jobs/release/check.sh installs these),
# and what runs the jobs here.
packages=(git dpkg-dev debhelper apt-utils xz-utils gpg gpg-agent gpgv reprepro mmdebstrap uidmap piuparts lintian arch-test zstd
    python3-debian nodejs npm chromium firefox-esr webkit2gtk-driver xvfb python3 python3-yaml openssl)
needs=(native "${linux_stages[@]}" windows web debian rebuild)

release_workflow=.github/workflows/release.yml

# here.py on the run's state (a copy of the rebuild stage's: its jobs key
# and rebuild, the systems of the jobs after them).
here() { python3 .ci/jobs/here.py --state "$state" "$@"; }
# A copy of the run's state, for a run of a job of its own: the systems
# and artifacts linked, the jobs' results copied; its logs its own.
state_copy() {  # folder
    mkdir -p "$1/logs"
    cp -al "$state/systems" "$state/artifacts" "$1/"
    cp -a "$state/run.json" "$state/jobs" "$1/"
}
job_of() {  # state job field: a job's result, or an output of it
    python3 -c 'import json, sys; job = json.load(open(sys.argv[1])); print(job["result"] if sys.argv[2] == "result" else job["outputs"][sys.argv[2]])' \
        "$1/jobs/$2.json" "$3"
}

run_stage() {
    # shellcheck source=packaging/lib.sh
    source packaging/lib.sh
    state=$scratch/run
    cp -a build/rebuild/run "$state"
    local stage index=0 first records=() slots=()
    # CI, as ci.yml hands it on: its job stages, here; the legs of its job
    # first stood in for, each stage's products packed by the leg's step
    # keep as an artifact of its own (a stage that this run did not run
    # leaves an empty one, which nothing here takes), its id the output of
    # the leg's index; its job products, here, which gives them out.
    here .github/workflows/ci.yml stages
    read -r -a first < <(job_of "$state" stages matrix | python3 -c 'import json, sys; print(" ".join(json.load(sys.stdin)["first"]))')
    mkdir "$scratch/products"
    for stage in "${first[@]}"; do
        if [[ -f build/ci/$stage.passed ]]; then
            STAGE=$stage bash .ci/jobs/ci/stage.sh keep
            mv "products-$stage.tar" "$scratch/products/"
        else
            tar -cf "$scratch/products/products-$stage.tar" --files-from /dev/null
        fi
        records+=(--artifact "products-$stage=$scratch/products/products-$stage.tar")
        slots+=(--output "p$index={id:products-$stage}")
        index=$((index + 1))
    done
    here --record first "${records[@]}" "${slots[@]}"
    rm -rf "$scratch/products"
    here .github/workflows/ci.yml products
    here --record ci --output "products=$(job_of "$state" products map)"

    here "$release_workflow" make
    here "$release_workflow" sign
    cat "$state/summary.md"

    # The rehearsal's check, on this machine (it needs root and what this
    # stage installs), beside the jobs that publish.
    start check "$scratch/check.log" here --on-this-machine --env ARTIFACTS="$scratch/check-artifacts" \
        "$release_workflow" check
    here "$release_workflow" pages
    here "$release_workflow" attest
    wrong_tag
    drafts
    publishes
    local status=0
    finish check || status=$?
    cat "$scratch/check.log"
    ((status == 0)) || { echo "the job check failed"; return 1; }
}

# The job make of a release whose tag is not v$VERSION (a tag pushed on
# another commit than its version's): it fails at its step version, before
# anything is made.
wrong_tag() {
    local run=$scratch/wrong-tag version status=0
    version=$(job_of "$state" make version)
    state_copy "$run"
    python3 .ci/jobs/here.py --state "$run" --event push --ref-name "v$version.1" "$release_workflow" make \
        >"$run/make.log" 2>&1 || status=$?
    ((status != 0)) || { cat "$run/make.log"; echo "make, the tag v$version.1: went on"; return 1; }
    grep -q "::error::the tag is v$version.1, but NEWS.md's newest heading gives the version $version" "$run/logs/make.log" ||
        { cat "$run/make.log"; echo "make, the tag v$version.1: not refused for its tag"; return 1; }
    ! grep -q -- "--- bash .ci/jobs/release/make.sh make$" "$run/logs/make.log" ||
        { echo "make, the tag v$version.1: made the release all the same"; return 1; }
    echo "make, the tag v$version.1: refused: $(grep -m 1 '::error::the tag' "$run/logs/make.log")"
}

# The job draft of a release (a tag pushed), each time against a stand-in
# for gh (.ci/jobs/stand-ins/gh) that answers as the code host would for
# the releases that the tag has, and records the calls: what it uploads,
# deletes, and refuses.
drafts() {
    local version tag files case expected
    version=$(job_of "$state" make version)
    tag=v$version
    mapfile -t files < <(cd "$state/artifacts/$(job_of "$state" sign public)/download/$version" && printf '%s\n' *)
    # case | the releases of the tag | their assets | what the job must do
    local cases=(
        "a new draft|||created"
        "a draft of an earlier attempt|4242 true|stale|brought-up-to-date"
        "a published release|4242 false||refused"
    )
    for case in "${cases[@]}"; do
        IFS='|' read -r name releases assets expected <<<"$case"
        local run=$scratch/draft-${name// /-} stand_in=$scratch/stand-in-${name// /-}
        state_copy "$run"
        mkdir -p "$stand_in"
        cp .ci/jobs/stand-ins/gh "$stand_in/"
        if [[ -n $releases ]]; then printf '%s\n' "$releases"; fi >"$stand_in/releases"
        { printf '%s\n' "${files[@]}"; [[ -z $assets ]] || echo "rechner-$version-$assets.zip"; } >"$stand_in/assets"
        printf '%s\t%s\n' "api --paginate repos/*/releases --jq *" releases "api --paginate repos/*/releases/4242/assets --jq *" assets \
            >"$stand_in/answers"
        local status=0
        python3 .ci/jobs/here.py --state "$run" --event push --ref-name "$tag" --path "$stand_in" "$release_workflow" draft \
            >"$run/draft.log" 2>&1 || status=$?
        local calls=$run/stand-ins/draft/calls
        case $expected in
            created)
                ((status == 0)) || { cat "$run/draft.log"; echo "draft, $name: failed"; return 1; }
                grep -q "^release create $tag --repo rechner-entwickler/rechner --draft --verify-tag --title $tag --notes-file " "$calls" ||
                    { cat "$calls"; echo "draft, $name: no draft made"; return 1; }
                [[ $(grep '^release create' "$calls" | tr ' ' '\n' | grep -c "/download/$version/") == "${#files[@]}" ]] ||
                    { cat "$calls"; echo "draft, $name: not the version's ${#files[@]} files"; return 1; }
                ;;
            brought-up-to-date)
                ((status == 0)) || { cat "$run/draft.log"; echo "draft, $name: failed"; return 1; }
                grep -qx "release delete-asset $tag rechner-$version-stale.zip --repo rechner-entwickler/rechner --yes" "$calls" ||
                    { cat "$calls"; echo "draft, $name: the stale asset is kept"; return 1; }
                [[ $(grep -c '^release delete-asset' "$calls") == 1 ]] ||
                    { cat "$calls"; echo "draft, $name: deleted more than the stale asset"; return 1; }
                [[ $(grep "^release upload $tag --repo rechner-entwickler/rechner --clobber " "$calls" | tr ' ' '\n' |
                    grep -c "/download/$version/") == "${#files[@]}" ]] ||
                    { cat "$calls"; echo "draft, $name: not the version's ${#files[@]} files uploaded"; return 1; }
                ;;
            refused)
                ((status != 0)) || { cat "$run/draft.log"; echo "draft, $name: went on"; return 1; }
                grep -q "the release $tag is published already (id 4242)" "$run/logs/draft.log" ||
                    { cat "$run/draft.log"; echo "draft, $name: not refused as published"; return 1; }
                ! grep -qE '^release (create|edit|upload|delete-asset)' "$calls" ||
                    { cat "$calls"; echo "draft, $name: touched the published release"; return 1; }
                ;;
            *) echo "draft, $name: no such outcome: $expected"; return 1 ;;
        esac
        echo "draft, $name: $expected ($(wc -l <"$calls") calls of gh)"
    done
}

# The jobs deploy and publish of a release, after the new draft: publish's
# check of what the project page serves, against servers of this stage
# over HTTPS (a throwaway certificate, which curl in the job's system
# takes), serving this tree, an earlier attempt's (the same version,
# signed anew), or an address without HTTPS; then what it asks of gh.
publishes() {
    local version tree tls=$scratch/tls run earlier
    version=$(job_of "$state" make version)
    tree=$state/artifacts/$(job_of "$state" sign public)
    mkdir -p "$tls"
    openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1 -subj /CN=127.0.0.1 \
        -addext subjectAltName=IP:127.0.0.1 -keyout "$tls/key.pem" -out "$tls/certificate.pem" 2>/dev/null
    # An earlier attempt's tree: the same files, signed a second later.
    earlier=$scratch/earlier
    cp -a "$tree" "$earlier"
    sleep 1
    (
        cd "$earlier" || exit
        GNUPGHOME=$scratch/earlier-gnupg
        mkdir -m 700 "$GNUPGHOME"
        gpg --homedir "$GNUPGHOME" --batch --quiet --import "$state/artifacts/$(job_of "$state" key secret)/rehearsal-key.asc"
        for key in $(job_of "$state" key keys); do
            gpg --homedir "$GNUPGHOME" --batch --yes --quiet --local-user "$key" --clearsign -o apt/dists/stable/InRelease apt/dists/stable/Release
            gpg --homedir "$GNUPGHOME" --batch --yes --quiet --local-user "$key" --armor --detach-sign -o download/SHA256SUMS.asc download/SHA256SUMS
        done
        gpgconf --homedir "$GNUPGHOME" --kill all
    )
    cmp -s "$tree/apt/dists/stable/InRelease" "$earlier/apt/dists/stable/InRelease" && { echo "the earlier tree is this one"; return 1; }
    # (Each server ends when its standard input does, a pipe that this
    # shell holds open: when it ends, however it ends.)
    local servers=() port
    for port in 8645 8646; do
        mkfifo "$scratch/server-$port.input"
        RECHNER_SERVE_TLS=$tls/key.pem,$tls/certificate.pem \
            node packaging/release/serve.mjs "$port" /rechner/ "$([[ $port == 8645 ]] && echo this="$tree" || echo earlier="$earlier")" \
            <"$scratch/server-$port.input" >"$scratch/server-$port.log" 2>&1 &
        servers+=($!)
        exec {input}>"$scratch/server-$port.input"
    done
    for port in 8645 8646; do
        # shellcheck disable=SC2016 # (that shell's $1)
        timeout 10 bash -c 'until grep -q "^serving" "$1"; do sleep 0.1; done' wait "$scratch/server-$port.log" ||
            { cat "$scratch/server-$port.log"; echo "the server at $port did not start"; return 1; }
        cat "$scratch/server-$port.log"
    done
    local stand_in=$scratch/stand-in-publish
    mkdir -p "$stand_in"
    cp .ci/jobs/stand-ins/gh "$tls/certificate.pem" "$stand_in/"
    # case | the project page's address | whether publish passes
    local cases=("this tree|https://127.0.0.1:8645/rechner/|published" "an earlier attempt's tree|https://127.0.0.1:8646/rechner/|refused"
        "an address without HTTPS|http://127.0.0.1:8645/rechner/|refused")
    for case in "${cases[@]}"; do
        IFS='|' read -r name url expected <<<"$case"
        run=$scratch/publish-${name//[ \']/-}
        state_copy "$run"
        cp -a "$scratch/draft-a-new-draft/jobs/draft.json" "$run/jobs/"
        python3 - "$run/jobs/make.json" "$url" <<'PYTHON'
import json, sys
job = json.load(open(sys.argv[1]))
job["outputs"]["url"] = sys.argv[2]
json.dump(job, open(sys.argv[1], "w"))
PYTHON
        rm -f "$stand_in/calls"
        local here_push=(python3 .ci/jobs/here.py --state "$run" --event push --ref-name "v$version" --path "$stand_in"
            --env CURL_CA_BUNDLE=/rechner-stand-ins/certificate.pem --env RECHNER_LIVE_ATTEMPTS=2 --env RECHNER_LIVE_WAIT=1)
        "${here_push[@]}" "$release_workflow" deploy >"$run/deploy.log" 2>&1 || { cat "$run/deploy.log"; echo "deploy failed"; return 1; }
        local status=0
        "${here_push[@]}" "$release_workflow" publish >"$run/publish.log" 2>&1 || status=$?
        if [[ $expected == published ]]; then
            ((status == 0)) || { cat "$run/publish.log"; echo "publish, $name: failed"; return 1; }
            grep -qx "release edit v$version --repo rechner-entwickler/rechner --draft=false" "$run/stand-ins/publish/calls" ||
                { cat "$run/stand-ins/publish/calls"; echo "publish, $name: the draft was not published"; return 1; }
            echo "publish, $name: $(grep -m 1 'serves this tree' "$run/logs/publish.log")"
        else
            ((status != 0)) || { cat "$run/publish.log"; echo "publish, $name: published"; return 1; }
            ! grep -q "^release edit" "$run/stand-ins/publish/calls" 2>/dev/null ||
                { echo "publish, $name: refused, but the draft was published"; return 1; }
            echo "publish, $name: refused: $(grep -m 1 '::error::' "$run/logs/publish.log" | cut -c 1-220)"
        fi
    done
    kill "${servers[@]}" 2>/dev/null || true
}
