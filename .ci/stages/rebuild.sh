about="what the release compares its products with before it signs them, made as release.yml's jobs key, rebuild and rebuild-keyring make it (.ci/jobs/here.py): every product built once more from the commit (packaging/rebuild.sh: the tarballs, zips and site, the Debian packages of every architecture in chroots of its own); beside it, a rehearsal's throwaway keys, in a minimal Debian 12 system, and with them the keyring package; and for each later job of the release, and ci.yml's jobs stages and products, a minimal Debian 12 system with what its steps install"
cores=4  # (the presets a few at a time, eight Debian builds at once that mostly wait, the jobs' systems)
seconds=240  # (the release waits for it as for debian)
# What the jobs rebuild and rebuild-keyring declare, and what runs the jobs
# here.
mapfile -t packages < <(bash .ci/jobs/release/rebuild.sh packages; bash .ci/jobs/release/rebuild-keyring.sh packages)
packages+=(python3 python3-yaml mmdebstrap uidmap zstd)
products=(build/rebuild)

run_stage() {
    local state=$scratch/run job
    here() { python3 .ci/jobs/here.py --state "$state" "$@"; }
    # The rebuild (on this machine, which has what it declares) beside the
    # key and, once that is made, each later job's system and the keyring
    # package.
    # shellcheck source=packaging/lib.sh
    source packaging/lib.sh
    start rebuild "$scratch/rebuild.log" here --on-this-machine --env ARTIFACTS="$scratch/artifacts" \
        .github/workflows/release.yml rebuild
    here .github/workflows/release.yml key
    for job in make sign attest draft publish; do
        start "$job" "$scratch/$job.log" here --system-only .github/workflows/release.yml "$job"
    done
    for job in stages products; do
        start "$job" "$scratch/$job.log" here --system-only .github/workflows/ci.yml "$job"
    done
    here --on-this-machine --env ARTIFACTS="$scratch/artifacts" .github/workflows/release.yml rebuild-keyring
    for job in rebuild make sign attest draft publish stages products; do
        finish "$job" || { cat "$scratch/$job.log"; echo "$job failed"; return 1; }
        tail -n 1 "$scratch/$job.log"
    done
    # (The jobs' results, the rebuild's checksums among them, and the
    # systems.)
    rm -rf build/rebuild
    mkdir -p build/rebuild
    cp -a "$state" build/rebuild/run
}
