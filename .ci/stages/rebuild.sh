about="what the release compares its products with before it signs them, made as release.yml's jobs key and rebuild make it (.ci/jobs/here.py): a rehearsal's throwaway keys, in a minimal Debian 12 system; then every product built once more from the commit (packaging/rebuild.sh: the tarballs, zips and site, the Debian packages of every architecture in chroots of its own, the keyring package); and for each later job of the release a minimal Debian 12 system with what its steps install"
cores=6  # (the presets a few at a time, eight Debian builds at once, the job's systems)
seconds=150
# What the job rebuild declares, and what runs the jobs here.
mapfile -t packages < <(bash .ci/jobs/release/rebuild.sh packages)
packages+=(python3 python3-yaml mmdebstrap uidmap zstd)
products=(build/rebuild)

run_stage() {
    local state=$scratch/run job
    here() { python3 .ci/jobs/here.py --state "$state" "$@"; }
    here .github/workflows/release.yml key
    # Each later job's system, beside the rebuild; the rebuild on this
    # machine, which has what it declares.
    # shellcheck source=packaging/lib.sh
    source packaging/lib.sh
    for job in make sign attest draft publish; do
        start "$job" "$scratch/system-$job.log" here --system-only .github/workflows/release.yml "$job"
    done
    here --on-this-machine --env ARTIFACTS="$scratch/artifacts" .github/workflows/release.yml rebuild
    for job in make sign attest draft publish; do
        finish "$job" || { cat "$scratch/system-$job.log"; echo "the system of the job $job could not be made"; return 1; }
        tail -n 1 "$scratch/system-$job.log"
    done
    rm -rf build/rebuild
    mkdir -p build/rebuild
    cp -a "$state" build/rebuild/run
    python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["outputs"]["sums"])' \
        "$state/jobs/rebuild.json" >build/rebuild/SHA256SUMS
    echo "$(wc -l <build/rebuild/SHA256SUMS) products rebuilt: build/rebuild/SHA256SUMS"
}
