"""The cases of .ci/lint/workflows.py: each the project's workflows with one
thing changed, and what lint must find; and the workflows as they are, in
which it must find nothing.

    python3 .ci/lint/workflows_test.py
"""

import copy
import os
import shutil
import sys
import tempfile

import yaml

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import workflows  # noqa: E402

ROOT = workflows.ROOT
WORKFLOWS = os.path.join(ROOT, ".github", "workflows")
OTHER_DIGEST = "debian:bookworm@sha256:" + "0" * 64


def step_of(job, run=None, uses=None):
    for step in job["steps"]:
        if (run and step.get("run", "").endswith(run)) or (uses and step.get("uses", "").startswith(uses)):
            return step
    raise KeyError(run or uses)


def env_of_step(job, run):
    return step_of(job, run=run).setdefault("env", {})


def fewer_slots(ci, release):
    for name in [output for output in ci["jobs"]["first"]["outputs"] if output != "p0"]:
        del ci["jobs"]["first"]["outputs"][name]


# case: (what changes, in ci.yml and release.yml, and what lint must find)
CASES = {
    "a secret by index, in make": (
        lambda ci, release: env_of_step(release["jobs"]["make"], "make.sh make").update(
            KEY="${{ secrets['RELEASE_SIGNING_KEY'] }}"),
        "release.yml, job make, step 10: reads a secret"),
    "every secret, as JSON, in draft's env": (
        lambda ci, release: release["jobs"]["draft"].setdefault("env", {}).update(ALL="${{ toJSON(secrets) }}"),
        "release.yml, job draft: reads a secret in its env"),
    "secrets: inherit, to CI": (
        lambda ci, release: release["jobs"]["ci"].update(secrets="inherit"),
        "release.yml, job ci: hands every secret on"),
    "the environment release, in a job of ci.yml": (
        lambda ci, release: ci["jobs"]["products"].update(environment="release"),
        "ci.yml, job products: names the environment release"),
    "the release's secret, in a job of ci.yml": (
        lambda ci, release: env_of_step(ci["jobs"]["products"], "products.sh ids").update(
            KEY="${{ secrets.RELEASE_SIGNING_KEY }}"),
        "ci.yml, job products, step 4: reads a secret"),
    "the release's secret in sign's env, for every step": (
        lambda ci, release: release["jobs"]["sign"]["env"].update(KEY="${{ secrets.RELEASE_SIGNING_KEY }}"),
        "release.yml, job sign: reads a secret in its env"),
    "a runner label in an expression": (
        lambda ci, release: release["jobs"]["pages"].update({"runs-on": "${{ 'ubuntu-latest' }}"}),
        "release.yml, job pages: runs on \"${{ 'ubuntu-latest' }}\""),
    "a runner label that moves": (
        lambda ci, release: ci["jobs"]["stages"].update({"runs-on": "ubuntu-slim"}),
        "ci.yml, job stages: runs on 'ubuntu-slim'"),
    "artifact-ids empty": (
        lambda ci, release: step_of(release["jobs"]["sign"], uses="actions/download-artifact")["with"].update(
            {"artifact-ids": ""}),
        "release.yml, job sign, step 4: downloads artifact-ids: ''"),
    "an artifact by name": (
        lambda ci, release: step_of(release["jobs"]["attest"], uses="actions/download-artifact")["with"].update(
            name="public"),
        "release.yml, job attest, step 4: downloads with name"),
    "artifacts merged into one folder": (
        lambda ci, release: step_of(ci["jobs"]["then"], uses="actions/download-artifact")["with"].update(
            {"merge-multiple": True}),
        "ci.yml, job then, step 5: downloads with merge-multiple"),
    "the ids of a job that it does not need": (
        lambda ci, release: step_of(release["jobs"]["draft"], uses="actions/download-artifact")["with"].update(
            {"artifact-ids": "${{ needs.key.outputs.secret }}"}),
        "release.yml, job draft, step 4: downloads the ids of the job key, which it does not need"),
    "a container image that moves": (
        lambda ci, release: release["jobs"]["key"].update(container="debian:bookworm"),
        "release.yml, job key: runs in the container 'debian:bookworm', not an image pinned"),
    "another container image": (
        lambda ci, release: release["jobs"]["publish"].update(container=OTHER_DIGEST),
        "the workflows: name different container images"),
    "a run: of plain shell": (
        lambda ci, release: step_of(release["jobs"]["publish"], run="publish.sh live").update(
            run="curl -o served $URL/download/$VERSION/SHA256SUMS\ncmp served $1"),
        "release.yml, job publish, step 5: runs 'curl -o served $URL/download/$VERSION/SHA256SUMS'..., not one call"),
    "a run: that shellcheck finds fault with": (
        lambda ci, release: step_of(release["jobs"]["publish"], run="publish.sh live").update(
            run="curl -o served $URL/download/$VERSION/SHA256SUMS\ncmp served $1"),
        "release.yml, job publish, step 5: shellcheck: "),
    "a step that the job's script lacks": (
        lambda ci, release: step_of(release["jobs"]["sign"], run="sign.sh sign").update(run="bash .ci/jobs/release/sign.sh sing"),
        "release.yml, job sign, step 8: calls the step sing, which .ci/jobs/release/sign.sh does not have"),
    "a script of the other workflow's jobs": (
        lambda ci, release: step_of(release["jobs"]["make"], run="make.sh take").update(run="bash .ci/jobs/ci/stage.sh take"),
        "release.yml, job make, step 7: calls bash .ci/jobs/ci/stage.sh take, a script of another workflow's jobs"),
    "steps of its own on the runner": (
        lambda ci, release: release["jobs"]["attest"].pop("container"),
        "release.yml, job attest: runs steps of its own outside a container"),
    "no second checkout": (
        lambda ci, release: release["jobs"]["draft"]["steps"].pop(2),
        "release.yml, job draft: does not begin with a checkout, its step install"),
    "an expression of another language": (
        lambda ci, release: release["jobs"]["make"]["env"].update(PREVIOUS="${{ inputs.previous | default('none') }}"),
        "release.yml: an expression that the local runner cannot read"),
    "fewer artifact ids than first stages": (
        fewer_slots,
        "ci.yml, job first: gives out 1 artifact ids (p0, p1, ...) for "),
}


def main():
    with open(os.path.join(WORKFLOWS, "ci.yml")) as file:
        ci = yaml.safe_load(file)
    with open(os.path.join(WORKFLOWS, "release.yml")) as file:
        release = yaml.safe_load(file)
    failures = 0
    folder = tempfile.mkdtemp(prefix="rechner-lint-workflows-")
    try:
        paths = [os.path.join(WORKFLOWS, name) for name in ("ci.yml", "release.yml")]
        found = workflows.check(paths, shellcheck=True)
        if found:
            failures += 1
            print("FOUND: the workflows as they are: " + "; ".join(found))
        else:
            print("the workflows as they are: nothing found")
        for name, (change, expected) in CASES.items():
            changed_ci, changed_release = copy.deepcopy(ci), copy.deepcopy(release)
            change(changed_ci, changed_release)
            case_paths = []
            for file_name, loaded in (("ci.yml", changed_ci), ("release.yml", changed_release)):
                # (PyYAML writes "on" as True, which workflow.load reads back.)
                path = os.path.join(folder, file_name)
                with open(path, "w") as file:
                    yaml.safe_dump(loaded, file, sort_keys=False)
                case_paths.append(path)
            found = workflows.check(case_paths, shellcheck=True)
            if any(line.startswith(expected) or expected in line for line in found):
                print(f"{name}: found: {next(line for line in found if expected in line)[:200]}")
            else:
                failures += 1
                print(f"FOUND: {name}: lint did not say '{expected}'; it said: {found or 'nothing'}")
    finally:
        shutil.rmtree(folder)
    if failures:
        print(f"FAILED: {failures} of {len(CASES) + 1} cases")
        return 1
    print(f"every case passed ({len(CASES) + 1})")
    return 0


if __name__ == "__main__":
    sys.exit(main())
