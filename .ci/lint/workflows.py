"""The rules that the code host's workflows keep, as the lint stage checks them.

    python3 .ci/lint/workflows.py WORKFLOW...

Each finding is a line "WORKFLOW, job JOB: what"; the exit status is 1 if
there is one. The rules:

  runner      every job runs on a named runner image (ubuntu-YY.MM), never
              on a label that moves (ubuntu-latest, ubuntu-slim) nor on an
              expression
  container   every container image is pinned by its digest
              (IMAGE@sha256:...), and every workflow names the same one;
              every job with steps of its own runs in it (Debian 12, as
              .ci/jobs/here.py runs it here)
  steps       a run: is one call of its job's script, `bash
              .ci/jobs/WORKFLOW/SCRIPT.sh STEP`, of a step that the script
              has; a job in a container begins with a checkout, its step
              install (id: install) and a checkout again; shellcheck reads
              every run: (with --shellcheck)
  artifacts   download-artifact takes artifact-ids alone (no name,
              pattern or merge-multiple: by name it takes the newest
              artifact of that name, whoever made it; merged, one artifact
              may carry another's files), given as the output of a job
              that the job needs or of a step before it that names it
              (an empty list would be every artifact of the run)
  secrets     no job reads a secret (secrets.NAME, secrets['NAME'], the
              whole context, secrets: inherit) but release.yml's job sign,
              and that in a step's env alone; no job but it names the
              environment release
  expressions every expression is of the language that .ci/jobs/workflow.py
              reads (the local runner's)
  slots       ci.yml's job first gives out as many artifact ids (p0, p1, ...)
              as .ci/run has first stages
"""

import os
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "jobs"))
import workflow  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
NAMED_RUNNER = re.compile(r"^ubuntu-[0-9]{2}\.[0-9]{2}$")
PINNED_IMAGE = re.compile(r"^[a-z0-9./_-]+(:[A-Za-z0-9._-]+)?@sha256:[0-9a-f]{64}$")
JOB_SCRIPT_CALL = re.compile(r"^bash \.ci/jobs/(?P<workflow>[a-z0-9-]+)/(?P<script>[a-z0-9-]+)\.sh (?P<step>[a-z0-9-]+)$")
OUTPUT_REFERENCE = re.compile(r"^\$\{\{ *(?:needs\.(?P<job>[A-Za-z0-9_-]+)|steps\.(?P<step>[A-Za-z0-9_-]+))"
                              r"\.outputs\.(?P<output>[A-Za-z0-9_-]+) *\}\}$")
LIBRARY_STEPS = {"install", "keys", "forget", "packages"}


class Findings:
    def __init__(self):
        self.lines = []

    def add(self, where, what):
        self.lines.append(f"{where}: {what}")


def image_of(container):
    if isinstance(container, dict):
        return container.get("image")
    return container


def secret_reads(value):
    """How a value reads secrets: each expression that names the context."""
    found = []
    for text in workflow.expressions_in(value):
        try:
            tree = workflow.parse(text)
        except workflow.ExpressionError:
            continue
        if any(read == "secrets" or read.startswith("secrets.") for read in tree.reads()):
            found.append(text)
    return found


def script_has_step(path, step):
    if step in LIBRARY_STEPS:
        return True
    with open(path) as file:
        return re.search(rf"^step_{re.escape(step)}\(\) \{{", file.read(), re.MULTILINE) is not None


def called_outputs(job, root):
    """The outputs of a job that runs a workflow of this repository (uses: ./...)."""
    uses = job.get("uses", "")
    if not uses.startswith("./"):
        return None
    called = workflow.load(os.path.join(root, uses[2:]))
    return set(((called.get("on") or {}).get("workflow_call") or {}).get("outputs") or {})


def check(paths, root=ROOT, shellcheck=False):
    findings = Findings()
    images = {}
    for path in paths:
        name = os.path.basename(path)
        stem = name.rsplit(".", 1)[0]
        try:
            loaded = workflow.load(path)
        except Exception as problem:  # (a YAML error)
            findings.add(name, f"cannot be read: {problem}")
            continue
        jobs = loaded.get("jobs") or {}
        for text in workflow.expressions_in(loaded):
            try:
                workflow.parse(text)
            except workflow.ExpressionError as problem:
                findings.add(name, f"an expression that the local runner cannot read: {problem}")
        if secret_reads({key: value for key, value in loaded.items() if key != "jobs"}):
            findings.add(name, "reads a secret outside its jobs")
        for job_name, job in jobs.items():
            where = f"{name}, job {job_name}"
            check_job(findings, where, name, stem, job_name, job, jobs, root, images, shellcheck)
        if name == "ci.yml" and "first" in jobs:
            check_slots(findings, name, jobs["first"], root)
    if len(set(images.values())) > 1:
        findings.add("the workflows", "name different container images: " +
                     ", ".join(f"{image} ({where})" for where, image in sorted(images.items())))
    return findings.lines


def check_job(findings, where, name, stem, job_name, job, jobs, root, images, shellcheck):
    if "uses" not in job:
        runs_on = job.get("runs-on")
        if not isinstance(runs_on, str) or not NAMED_RUNNER.match(runs_on):
            findings.add(where, f"runs on {runs_on!r}, not a named image such as ubuntu-24.04")
    # Secrets, and the environment that holds the release's.
    signing = name == "release.yml" and job_name == "sign"
    if job.get("secrets") == "inherit":
        findings.add(where, "hands every secret on (secrets: inherit)")
    for key, value in job.items():
        if key == "steps":
            continue
        if secret_reads(value) or (key == "secrets" and value):
            findings.add(where, f"reads a secret in its {key}: only release.yml's job sign may, in the step that signs")
    environment = job.get("environment")
    environment_name = environment.get("name") if isinstance(environment, dict) else environment
    if environment_name is not None and "release" in str(environment_name) and not signing:
        findings.add(where, f"names the environment release ({environment_name!r}), which only release.yml's job sign may")
    # The container.
    image = image_of(job.get("container"))
    steps = job.get("steps") or []
    runs = [step for step in steps if "run" in step]
    if image is not None:
        if not isinstance(image, str) or not PINNED_IMAGE.match(image):
            findings.add(where, f"runs in the container {image!r}, not an image pinned by its digest (IMAGE@sha256:...)")
        else:
            images[where] = image
    elif runs:
        findings.add(where, "runs steps of its own outside a container: on the runner's Ubuntu, which nothing here runs")
    for service, declared in (job.get("services") or {}).items():
        if not PINNED_IMAGE.match(str(image_of(declared) or "")):
            findings.add(where, f"runs the service {service} from {image_of(declared)!r}, not an image pinned by its digest")
    if image is not None and runs:
        first = [step.get("uses", "").split("@")[0] or ("install" if step.get("id") == "install" else "run")
                 for step in steps[:3]]
        if first != ["actions/checkout", "install", "actions/checkout"]:
            findings.add(where, "does not begin with a checkout, its step install (id: install) and a checkout again")
    step_ids = []
    for index, step in enumerate(steps):
        label = f"{where}, step {index + 1}"
        if "run" in step:
            check_run(findings, label, stem, step["run"], root, shellcheck)
        for key, value in step.items():
            reads = secret_reads(value)
            if reads and not (signing and key == "env"):
                findings.add(label, f"reads a secret ({', '.join(reads)}): only release.yml's job sign may, in a step's env")
        uses = step.get("uses", "")
        if uses.split("@")[0] == "actions/download-artifact":
            check_download(findings, label, step.get("with") or {}, job, jobs, step_ids, root)
        if step.get("id"):
            step_ids.append(step["id"])


def check_run(findings, label, stem, run, root, shellcheck):
    text = run.strip() if isinstance(run, str) else ""
    call = JOB_SCRIPT_CALL.match(text)
    if not call:
        findings.add(label, f"runs {text.splitlines()[0] if text else run!r}..., not one call of its job's script"
                     f" (bash .ci/jobs/{stem}/SCRIPT.sh STEP)")
    elif call.group("workflow") != stem:
        findings.add(label, f"calls {call.group(0)}, a script of another workflow's jobs")
    else:
        script = os.path.join(root, ".ci", "jobs", stem, call.group("script") + ".sh")
        if not os.path.exists(script):
            findings.add(label, f"calls {script[len(root) + 1:]}, which is not there")
        elif not script_has_step(script, call.group("step")):
            findings.add(label, f"calls the step {call.group('step')}, which {script[len(root) + 1:]} does not have")
    if shellcheck and isinstance(run, str):
        with tempfile.NamedTemporaryFile("w", suffix=".sh") as block:
            block.write("#!/bin/bash\n" + workflow._TEMPLATE.sub("EXPRESSION", run) + "\n")
            block.flush()
            result = subprocess.run(["shellcheck", "--norc", block.name], capture_output=True, text=True)
            if result.returncode != 0:
                findings.add(label, "shellcheck: " + " ".join(result.stdout.replace(block.name, "run").split())[:300])


def check_download(findings, label, given, job, jobs, step_ids, root):
    for key in ("name", "pattern", "merge-multiple"):
        if key in given:
            findings.add(label, f"downloads with {key}: artifacts go by artifact-ids alone, each into a folder of its own")
    ids = given.get("artifact-ids")
    if ids is None:
        findings.add(label, "downloads without artifact-ids: every artifact of the run")
        return
    reference = OUTPUT_REFERENCE.match(str(ids).strip())
    if not reference:
        findings.add(label, f"downloads artifact-ids: {ids!r}, not the output of a job it needs or of a step before it")
        return
    if reference.group("job"):
        needs = job.get("needs") or []
        needs = [needs] if isinstance(needs, str) else needs
        other = jobs.get(reference.group("job"))
        if reference.group("job") not in needs or other is None:
            findings.add(label, f"downloads the ids of the job {reference.group('job')}, which it does not need")
            return
        outputs = called_outputs(other, root)
        if outputs is None:
            outputs = set(other.get("outputs") or {})
        if reference.group("output") not in outputs:
            findings.add(label, f"downloads the ids of {reference.group('job')}'s output {reference.group('output')}, "
                         "which that job does not give out")
    elif reference.group("step") not in step_ids:
        findings.add(label, f"downloads the ids of the step {reference.group('step')}, which does not come before it")


def check_slots(findings, name, first, root):
    matrix = subprocess.run(["bash", os.path.join(root, ".ci", "run"), "--matrix"], capture_output=True, text=True,
                            cwd=root)
    try:
        count = len(__import__("json").loads(matrix.stdout)["first"])
    except ValueError:
        findings.add(name, f".ci/run --matrix gives no list of stages: {matrix.stderr.strip()}")
        return
    slots = [output for output in (first.get("outputs") or {}) if re.fullmatch(r"p[0-9]+", output)]
    if len(slots) < count:
        findings.add(f"{name}, job first", f"gives out {len(slots)} artifact ids (p0, p1, ...) for {count} first stages")


def main(arguments):
    shellcheck = "--shellcheck" in arguments
    paths = [argument for argument in arguments if argument != "--shellcheck"]
    found = check(paths, shellcheck=shellcheck)
    for line in found:
        print(line)
    print(f"{len(paths)} workflows, {len(found)} findings")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
