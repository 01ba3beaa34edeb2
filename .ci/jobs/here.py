#!/usr/bin/python3
"""Runs a job of one of the code host's workflows here, as the code host runs it.

A job that names a container runs in a minimal Debian 12 system
(mmdebstrap --variant=minbase, as the image debian:bookworm is, in a user
namespace), which holds nothing but what the job's own steps install; a
job without one runs on this machine. Every step runs as the workflow
says: its if, its environment (the workflow's, the job's, what the steps
before it wrote to GITHUB_ENV, its own) with the code host's variables
(GITHUB_*, RUNNER_TEMP, HOME and the paths of a container job), its run:
as bash --noprofile --norc -eo pipefail; then its outputs, the summary,
and the job's outputs and result. The actions that a step uses are stood
in for here, as their own sources say they work:

  actions/checkout              the run's commit: a clone where the system
                                has git, else its files alone (as the
                                action fetches them without git); the work
                                tree belongs to the runner's user (1001),
                                as a container's does
  actions/download-artifact     by artifact-ids (an empty list is every
                                artifact of the run), by name (the newest of
                                that name), or by pattern; one artifact
                                into the path, several each into a folder
                                of its name unless merge-multiple
  actions/upload-artifact       a file or a folder (without its hidden files
                                unless include-hidden-files) under a new
                                id; a name that the run has is refused
                                unless overwrite; outputs artifact-id
  actions/upload-pages-artifact the folder as artifact.tar under its name;
                                outputs artifact_id
  actions/deploy-pages          the artifact of its name: refused unless the
                                run has exactly one
  actions/attest                its subject-checksums file must be there

The run's state is a folder (--state): each job's result and outputs
(jobs/JOB.json), the artifacts (artifacts/ID/ and artifacts/ID.name), the
run's summary (summary.md), each job's log (logs/JOB.log) and the
systems: the minimal one, and each job's as its steps up to the one with
the id install left it (--system-only), from which a later run of the
job goes on. What only the code host can run (a workflow of its own, such
as ci.yml, which release.yml calls) is stood in for with --record.

usage: here.py --state FOLDER [OPTION...] WORKFLOW JOB
  --event NAME          the event that started the run (workflow_dispatch)
  --ref-name NAME       the branch or tag (main; with --event push, a tag)
  --input NAME=VALUE    an input of workflow_dispatch
  --secret NAME=VALUE   a secret
  --env NAME=VALUE      a variable for every step besides the code host's
                        (a stand-in's settings)
  --path FOLDER         a folder put first on the steps' PATH (in a system,
                        as /rechner-stand-ins, copied back afterwards to the
                        state's stand-ins/JOB/): a stand-in for a command
                        that talks to the code host, such as gh
  --system-only         make the job's system: its steps up to and with the
                        one whose id is install, kept in the state
  --on-this-machine     the steps on this machine, in a clone of the commit,
                        though the job names a container: what it declares
                        is installed here already, so its step install is
                        not run
  --timeout SECONDS     the job's time, instead of its timeout-minutes
       here.py --state FOLDER --record JOB [--artifact NAME=PATH...]
               [--output NAME=VALUE|NAME=@FILE...]
  a job of the run that was made otherwise: its artifacts, and its outputs
  ({id:NAME} in a value: the id of the artifact NAME)
"""

import argparse
import contextlib
import fcntl
import fnmatch
import glob
import json
import os
import re
import shlex
import shutil
import subprocess
import sys
import tarfile
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import workflow  # noqa: E402

REPOSITORY = "rechner-entwickler/rechner"
WORKSPACE = "/__w/rechner/rechner"
CONTAINER_TEMP = "/__w/_temp"
CONTAINER_HOME = "/github/home"
RUNNER_USER = 1001
DEFAULT_PATH = "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin"
STAND_INS = "/rechner-stand-ins"


def fail(*words):
    print("here.py:", *words, file=sys.stderr, flush=True)
    sys.exit(1)


class State:
    """The run's state folder."""

    def __init__(self, folder):
        self.folder = os.path.abspath(folder)
        for part in ("jobs", "artifacts", "logs", "systems"):
            os.makedirs(os.path.join(self.folder, part), exist_ok=True)
        self.run_file = os.path.join(self.folder, "run.json")
        with self.locked():
            if not os.path.exists(self.run_file):
                write_json(self.run_file, {"run_id": int(time.time()), "attempt": 1, "next_artifact": 1001})

    @contextlib.contextmanager
    def locked(self):
        """The run's file to itself: jobs of one run may run side by side."""
        with open(os.path.join(self.folder, "run.lock"), "w") as lock:
            fcntl.flock(lock, fcntl.LOCK_EX)
            yield

    def run(self):
        with open(self.run_file) as file:
            return json.load(file)

    def save_run(self, run):
        write_json(self.run_file, run)

    def job(self, name):
        path = os.path.join(self.folder, "jobs", name + ".json")
        if not os.path.exists(path):
            return None
        with open(path) as file:
            return json.load(file)

    def save_job(self, name, result, outputs):
        write_json(os.path.join(self.folder, "jobs", name + ".json"), {"result": result, "outputs": outputs})

    def artifacts(self):
        """Every artifact of the run, [(id, name)], oldest first."""
        found = []
        for entry in os.listdir(os.path.join(self.folder, "artifacts")):
            if entry.endswith(".name"):
                with open(os.path.join(self.folder, "artifacts", entry)) as file:
                    found.append((int(entry[:-5]), file.read().strip()))
        return sorted(found)

    def artifact(self, artifact_id):
        return os.path.join(self.folder, "artifacts", str(artifact_id))

    def new_id(self, count=1):
        """An artifact id of the run's own (the first of count of them)."""
        with self.locked():
            run = self.run()
            artifact_id = run["next_artifact"]
            run["next_artifact"] += count
            self.save_run(run)
        return artifact_id

    def remove_artifact(self, artifact_id):
        shutil.rmtree(self.artifact(artifact_id), ignore_errors=True)
        if os.path.exists(self.artifact(artifact_id) + ".name"):
            os.remove(self.artifact(artifact_id) + ".name")

    def add_artifact(self, name, source, overwrite=False, hidden=True):
        """A new artifact of the file source, or of a folder's files; its id."""
        for artifact_id, other in self.artifacts():
            if other == name:
                if not overwrite:
                    raise RuntimeError(f"an artifact named {name} is there already (id {artifact_id})")
                self.remove_artifact(artifact_id)
        artifact_id = self.new_id()
        copy_files(source, self.artifact(artifact_id), hidden)
        with open(self.artifact(artifact_id) + ".name", "w") as file:
            file.write(name + "\n")
        return artifact_id


def write_json(path, value):
    """A state file, written anew (never through a link that another state shares)."""
    with open(f"{path}.{os.getpid()}.new", "w") as file:
        json.dump(value, file, indent=1)
    os.replace(f"{path}.{os.getpid()}.new", path)


def copy_files(source, target, hidden=True):
    """The file source, or the files of the folder source, into the folder target."""
    os.makedirs(target, exist_ok=True)
    if not os.path.isdir(source):
        shutil.copy2(source, target)
        return
    ignore = None if hidden else shutil.ignore_patterns(".*")
    for entry in os.listdir(source):
        if not hidden and entry.startswith("."):
            continue
        path = os.path.join(source, entry)
        if os.path.isdir(path) and not os.path.islink(path):
            shutil.copytree(path, os.path.join(target, entry), symlinks=True, ignore=ignore, dirs_exist_ok=True)
        else:
            shutil.copy2(path, target, follow_symlinks=False)


def file_commands(path):
    """NAME=VALUE lines and NAME<<DELIMITER blocks, as GITHUB_OUTPUT and GITHUB_ENV hold them."""
    found = {}
    if not os.path.exists(path):
        return found
    with open(path) as file:
        lines = file.read().split("\n")
    index = 0
    while index < len(lines):
        line = lines[index]
        index += 1
        if not line:
            continue
        heredoc = re.match(r"^([^=<]+)<<(.+)$", line)
        if heredoc:
            name, delimiter, value = heredoc.group(1), heredoc.group(2), []
            while index < len(lines) and lines[index] != delimiter:
                value.append(lines[index])
                index += 1
            if index >= len(lines):
                raise RuntimeError(f"{os.path.basename(path)}: {name} has no end {delimiter}")
            index += 1
            found[name] = "\n".join(value)
        elif "=" in line:
            name, value = line.split("=", 1)
            found[name] = value
        else:
            raise RuntimeError(f"{os.path.basename(path)}: cannot read {line!r}")
    return found


def commit_of(root):
    return subprocess.run(["git", "-C", root, "rev-parse", "HEAD"], check=True,
                          capture_output=True, text=True).stdout.strip()


class Runner:
    """One job: its contexts, its steps and the actions' stand-ins."""

    def __init__(self, settings, state):
        self.settings, self.state = settings, state
        self.workflow = workflow.load(settings.workflow)
        self.name = settings.job
        jobs = self.workflow.get("jobs") or {}
        if self.name not in jobs:
            fail(f"{settings.workflow} has no job {self.name}")
        self.job = jobs[self.name]
        self.in_system = "container" in self.job and not settings.on_this_machine
        self.sha = settings.sha
        self.log_path = os.path.join(state.folder, "logs", self.name + ".log")

    def needs(self):
        needs = self.job.get("needs") or []
        return [needs] if isinstance(needs, str) else list(needs)

    def status_of_needs(self):
        if self.settings.system_only:
            # (Its steps up to install read nothing of the jobs it needs.)
            return "success"
        for need in self.needs():
            if self.state.job(need) is None:
                fail(f"the job {self.name} needs {need}, which has not run")
        results = [self.state.job(need)["result"] for need in self.needs()]
        return "success" if all(result == "success" for result in results) else "failure"

    def contexts(self, steps=None, env=None):
        settings = self.settings
        ref_name = settings.ref_name or "main"
        ref = ("refs/tags/" if settings.event == "push" else "refs/heads/") + ref_name
        run = self.state.run()
        inputs = {}
        on = self.workflow.get("on")
        dispatch = (on.get("workflow_dispatch") or {}) if isinstance(on, dict) else {}
        for name, declared in (dispatch.get("inputs") or {}).items():
            inputs[name] = (declared or {}).get("default", "")
        for pair in settings.input:
            name, value = pair.split("=", 1)
            inputs[name] = value
        return {
            "github": {
                "event_name": settings.event, "ref_name": ref_name, "ref": ref,
                "ref_type": "tag" if ref.startswith("refs/tags/") else "branch", "sha": self.sha,
                "repository": REPOSITORY, "repository_owner": REPOSITORY.split("/")[0],
                "run_id": str(run["run_id"]), "run_attempt": str(run["attempt"]),
                "workspace": self.workspace_path(), "token": "", "server_url": "https://github.com",
                "actor": "rechner-maintainer", "job": self.name,
            },
            "inputs": inputs if settings.event == "workflow_dispatch" else {},
            "needs": {need: self.state.job(need) or {"result": "skipped", "outputs": {}} for need in self.needs()},
            "steps": steps or {},
            "env": env or {},
            "secrets": dict(pair.split("=", 1) for pair in settings.secret),
            # (In a container job, runner.temp is the runner's folder, not the
            # container's RUNNER_TEMP.)
            "runner": {"os": "Linux", "arch": "X64",
                       "temp": "/home/runner/work/_temp" if self.in_system else getattr(self, "temp", "")},
            "matrix": {}, "strategy": {"job-index": 0, "job-total": 1}, "vars": {},
            "job": {"status": "success"},
        }

    def workspace_path(self):
        return WORKSPACE if self.in_system else getattr(self, "workspace", "")

    # The job: whether it runs, then in a system or on this machine.
    def run(self):
        self.started = time.monotonic()
        # (A job's system is made whatever the event: a run of a later one
        # may need it.)
        if not self.settings.system_only and not workflow.condition(
                self.job.get("if"), self.contexts(), self.status_of_needs()):
            print(f"{self.name}: skipped (if: {self.job.get('if', 'the jobs it needs passed')})", flush=True)
            self.state.save_job(self.name, "skipped", {})
            return 0
        if "uses" in self.job:
            fail(f"the job {self.name} is the workflow {self.job['uses']}: stand in for it with --record")
        timeout = self.settings.timeout or 60 * int(self.job.get("timeout-minutes", 360))
        if self.in_system:
            return self.run_in_system(timeout)
        self.root = None
        self.workspace = tempfile.mkdtemp(prefix="rechner-workspace-", dir=os.environ.get("TMPDIR"))
        self.temp = tempfile.mkdtemp(prefix="rechner-runner-", dir=os.environ.get("TMPDIR"))
        self.source = self.settings.checkout
        self.summary = os.path.join(self.state.folder, "summary.md")
        try:
            result, outputs = self.steps(timeout)
        finally:
            shutil.rmtree(self.workspace, ignore_errors=True)
            shutil.rmtree(self.temp, ignore_errors=True)
        if not self.settings.system_only:
            self.state.save_job(self.name, result, outputs)
        print(f"{self.name}: {result} in {time.monotonic() - self.started:.0f} s; outputs: {', '.join(sorted(outputs)) or 'none'}",
              flush=True)
        return 0 if result == "success" else 1

    def run_in_system(self, timeout):
        """mmdebstrap, from the job's kept system or the minimal one; this
        script again in its hook, the folder exchange between them (in
        TMPDIR, where the namespace's root reads and writes)."""
        systems = os.path.join(self.state.folder, "systems")
        own = os.path.join(systems, self.name + ".tar.zst")
        resume = os.path.exists(own) and not self.settings.system_only
        exchange = tempfile.mkdtemp(prefix="rechner-here-", dir=os.environ.get("TMPDIR"))
        os.chmod(exchange, 0o777)
        lib = os.path.join(self.settings.checkout, "packaging", "lib.sh")

        def bash(command):
            return subprocess.run(["bash", "-c", f"set -euo pipefail; source {shlex.quote(lib)}; {command}"]).returncode
        try:
            subprocess.run(["git", "-C", self.settings.checkout, "bundle", "create", "--quiet",
                            os.path.join(exchange, "commit.bundle"), "HEAD"], check=True)
            with open(os.path.join(exchange, "commit.tar"), "wb") as archive:
                subprocess.run(["git", "-C", self.settings.checkout, "archive", "--format=tar", self.sha],
                               stdout=archive, check=True)
            here = os.path.dirname(os.path.abspath(__file__))
            for name in ("here.py", "workflow.py"):
                shutil.copy(os.path.join(here, name), exchange)
            # (The ids that the job in the system may give its artifacts, its
            # own: jobs of the run may run side by side.)
            with open(os.path.join(exchange, "settings.json"), "w") as file:
                json.dump({**vars(self.settings), "timeout": timeout, "resume": resume,
                           "first_id": self.state.new_id(100)}, file)
            if resume:
                start = own
            else:
                start = os.path.join(systems, "minbase.tar.zst")
                if bash(f"debian_tarball {shlex.quote(start)} bookworm --variant=minbase --skip=output/dev") != 0:
                    fail("the minimal Debian 12 system could not be made")
            hook = f"python3 {shlex.quote(os.path.join(exchange, 'here.py'))} --in-system \"$1\" {shlex.quote(exchange)}"
            into = f"--into {shlex.quote(own + '.unfinished.tar.zst')} " if self.settings.system_only else ""
            status = bash(f"in_debian_system {into}{shlex.quote(start)} bookworm "
                          f"--customize-hook={shlex.quote(hook)}" + (" --skip=output/dev" if into else ""))
            result, outputs = self.collect(os.path.join(exchange, "out"))
            if status != 0:
                result = "failure"
        finally:
            bash(f"remove_folder {shlex.quote(exchange)}")
        if self.settings.system_only:
            if result != "success":
                fail(f"{self.name}: its system could not be made (log: {self.log_path})")
            os.replace(own + ".unfinished.tar.zst", own)
            print(f"{self.name}: its system, as its steps up to install left it, in {time.monotonic() - self.started:.0f} s:"
                  f" {own}", flush=True)
            return 0
        self.state.save_job(self.name, result, outputs)
        print(f"{self.name}: {result} in {time.monotonic() - self.started:.0f} s; outputs: {', '.join(sorted(outputs)) or 'none'}",
              flush=True)
        return 0 if result == "success" else 1

    def collect(self, out):
        """What the job left in the exchange folder: its log, summary, artifacts, result and outputs."""
        for name, target in (("log", self.log_path), ("summary.md", os.path.join(self.state.folder, "summary.md"))):
            if os.path.exists(os.path.join(out, name)):
                with open(os.path.join(out, name)) as source, open(target, "a") as copy:
                    text = source.read()
                    copy.write(text)
                    if name == "log":
                        sys.stdout.write(text)
        if self.settings.path and os.path.isdir(os.path.join(out, "stand-ins")):
            shutil.copytree(os.path.join(out, "stand-ins"), os.path.join(self.state.folder, "stand-ins", self.name),
                            dirs_exist_ok=True)
        if not os.path.exists(os.path.join(out, "job.json")):
            return "failure", {}
        with open(os.path.join(out, "job.json")) as file:
            done = json.load(file)
        for removed in done["removed"]:
            self.state.remove_artifact(removed)
        for entry in done["artifacts"]:
            self.state.remove_artifact(entry["id"])
            shutil.copytree(os.path.join(out, "artifacts", str(entry["id"])), self.state.artifact(entry["id"]), symlinks=True)
            with open(self.state.artifact(entry["id"]) + ".name", "w") as file:
                file.write(entry["name"] + "\n")
        return done["result"], done["outputs"]

    # The steps (self.root: the system's folder, or None on this machine).
    def inside(self, path):
        return path if self.root is None else os.path.join(self.root, path.lstrip("/"))

    def log(self, text):
        print(text, flush=True)

    def steps(self, timeout, resume=False):
        deadline = time.monotonic() + timeout
        for folder in (self.workspace, self.temp, self.temp + "/_runner_file_commands"):
            os.makedirs(self.inside(folder), exist_ok=True)
        if self.root is not None:
            os.makedirs(self.inside(CONTAINER_HOME), exist_ok=True)
        self.made, self.removed = [], []
        steps, status, added = {}, "success", {}
        # (The stand-ins' variables over the workflow's: in the env context too.)
        extra = dict(pair.split("=", 1) for pair in self.settings.env)
        job_env = {**(self.workflow.get("env") or {}), **extra}
        for key, value in (self.job.get("env") or {}).items():
            try:
                job_env[key] = workflow.text_of(workflow.substitute(value, self.contexts({}, job_env)))
            except (workflow.ExpressionError, ValueError):
                # (A system is made before the jobs it needs have run: its
                # steps up to install read none of what they give out.)
                if not self.settings.system_only:
                    raise
                job_env[key] = ""
        job_env.update(extra)
        all_steps = self.job.get("steps") or []
        install = next((index for index, step in enumerate(all_steps) if step.get("id") == "install"), None)
        if (self.settings.system_only or resume) and install is None:
            raise RuntimeError(f"{self.name} has no step whose id is install, after which its system is kept")
        for index, step in enumerate(all_steps):
            if resume and index <= install:
                continue
            if self.settings.system_only and index > install:
                break
            label = step.get("name") or step.get("uses") or step.get("run", "").strip().split("\n")[0]
            env = {**job_env, **added}
            contexts = self.contexts(steps, env)
            outputs, outcome = {}, "success"
            try:
                if not workflow.condition(step.get("if"), contexts, status):
                    self.log(f"--- skipped: {label}")
                    continue
                step_env = dict(env)
                for key, value in (step.get("env") or {}).items():
                    step_env[key] = workflow.text_of(workflow.substitute(value, {**contexts, "env": step_env}))
                step_env.update(extra)
                remaining = deadline - time.monotonic()
                if remaining <= 0:
                    raise RuntimeError(f"the job's {timeout} s are over")
                self.log(f"--- {label}")
                if "run" not in step:
                    outputs = self.use(step["uses"], workflow.substitute(step.get("with") or {}, contexts))
                elif self.settings.on_this_machine and step.get("id") == "install":
                    self.log("(on this machine, which has the packages that the job declares)")
                else:
                    outputs, new_env = self.run_step(index, step, step_env, contexts, remaining)
                    added.update(new_env)
            except (RuntimeError, OSError, subprocess.SubprocessError, workflow.ExpressionError, ValueError) as problem:
                self.log(f"::error::{label}: {problem}")
                outcome, status = "failure", "failure"
            if step.get("id"):
                steps[step["id"]] = {"outputs": outputs, "outcome": outcome, "conclusion": outcome}
        outputs = {}
        if status == "success" and not self.settings.system_only:
            contexts = self.contexts(steps, {**job_env, **added})
            for name, value in (self.job.get("outputs") or {}).items():
                outputs[name] = workflow.text_of(workflow.substitute(value, contexts))
        return status, outputs

    def run_step(self, index, step, env, contexts, remaining):
        temp = self.temp
        files = {name: f"{temp}/_runner_file_commands/{name.lower()}_{index}"
                 for name in ("GITHUB_OUTPUT", "GITHUB_ENV", "GITHUB_STEP_SUMMARY")}
        script = f"{temp}/step_{index}.sh"
        with open(self.inside(script), "w") as file:
            file.write(workflow.substitute(step["run"], contexts) + "\n")
        for path in files.values():
            open(self.inside(path), "w").close()
        shell = step.get("shell") or ((self.job.get("defaults") or {}).get("run") or {}).get("shell") \
            or ((self.workflow.get("defaults") or {}).get("run") or {}).get("shell") or "bash"
        if shell != "bash":
            raise RuntimeError(f"the shell {shell!r}: only bash is run here")
        github = contexts["github"]
        variables = {
            "CI": "true", "GITHUB_ACTIONS": "true", "GITHUB_EVENT_NAME": github["event_name"],
            "GITHUB_REF": github["ref"], "GITHUB_REF_NAME": github["ref_name"], "GITHUB_REF_TYPE": github["ref_type"],
            "GITHUB_SHA": github["sha"], "GITHUB_REPOSITORY": github["repository"],
            "GITHUB_REPOSITORY_OWNER": github["repository_owner"], "GITHUB_RUN_ID": github["run_id"],
            "GITHUB_RUN_ATTEMPT": github["run_attempt"], "GITHUB_WORKSPACE": self.workspace,
            "GITHUB_JOB": self.name, "GITHUB_SERVER_URL": github["server_url"],
            "RUNNER_TEMP": temp, "RUNNER_OS": "Linux", **files,
        }
        extra = dict(pair.split("=", 1) for pair in self.settings.env)
        folder = os.path.join(self.workspace, step.get("working-directory", ""))
        if self.root is not None:
            variables.update(HOME=CONTAINER_HOME, PATH=(STAND_INS + ":" if self.settings.path else "") + DEFAULT_PATH)
            environment = {**variables, **env, **extra}
            argv = ["chroot", self.root, "/usr/bin/env", "-i"] + [f"{key}={value}" for key, value in environment.items()] + [
                "bash", "-c", 'cd "$1" && exec bash --noprofile --norc -eo pipefail "$2"', "step", folder, script]
            result = subprocess.run(argv, timeout=remaining, check=False)
        else:
            # (A home of its own, as a container's /github/home: what a step
            # writes there, such as git's global settings, goes with the job.)
            path = (self.settings.path + ":" if self.settings.path else "") + os.environ["PATH"]
            home = os.path.join(temp, "_home")
            os.makedirs(home, exist_ok=True)
            environment = {**os.environ, **variables, "HOME": home, **env, **extra, "PATH": path}
            result = subprocess.run(["bash", "--noprofile", "--norc", "-eo", "pipefail", script], env=environment,
                                    cwd=folder, timeout=remaining, check=False)
        with open(self.inside(files["GITHUB_STEP_SUMMARY"])) as source, open(self.summary, "a") as target:
            target.write(source.read())
        outputs, new_env = file_commands(self.inside(files["GITHUB_OUTPUT"])), file_commands(self.inside(files["GITHUB_ENV"]))
        if result.returncode != 0:
            raise RuntimeError(f"exit status {result.returncode}")
        return outputs, new_env

    # The actions, stood in for.
    def use(self, uses, given):
        action = uses.split("@")[0]
        handler = {
            "actions/checkout": self.checkout,
            "actions/download-artifact": self.download,
            "actions/upload-artifact": self.upload,
            "actions/upload-pages-artifact": self.upload_pages,
            "actions/deploy-pages": self.deploy_pages,
            "actions/attest": self.attest,
        }.get(action)
        if handler is None:
            raise RuntimeError(f"no stand-in here for {uses}")
        return handler({key: workflow.text_of(value) for key, value in given.items()})

    def path_of(self, path, default):
        path = path or default
        return path if os.path.isabs(path) else os.path.join(self.workspace, path)

    def checkout(self, given):
        target = self.inside(self.path_of(given.get("path"), self.workspace))
        shutil.rmtree(target, ignore_errors=True)
        os.makedirs(target)
        if self.root is None or os.path.exists(self.inside("/usr/bin/git")):
            subprocess.run(["git", "clone", "--quiet", "--no-checkout", self.source, target], check=True)
            subprocess.run(["git", "-C", target, "checkout", "--quiet", "--detach", self.sha], check=True)
            if self.settings.event == "push":
                subprocess.run(["git", "-C", target, "tag", self.settings.ref_name, self.sha], check=True)
            self.log(f"{self.sha}, a clone")
        else:
            subprocess.run(["tar", "-x", "-C", target, "-f", self.commit_tar], check=True)
            self.log(f"{self.sha}, its files alone: the system has no git")
        if self.root is not None:
            subprocess.run(["chown", "-R", f"{RUNNER_USER}:{RUNNER_USER}", target], check=True)
        return {}

    def artifacts(self):
        known = dict(self.state.artifacts())
        for removed in self.removed:
            known.pop(removed, None)
        for entry in self.made:
            known[entry["id"]] = entry["name"]
        return sorted(known.items())

    def artifact_files(self, artifact_id):
        for entry in self.made:
            if entry["id"] == artifact_id:
                return entry["folder"]
        return self.state.artifact(artifact_id)

    def download(self, given):
        ids, name, pattern = given.get("artifact-ids", ""), given.get("name", ""), given.get("pattern", "")
        merge = given.get("merge-multiple", "false").lower() == "true"
        artifacts = self.artifacts()
        if name and ids:
            raise RuntimeError("Inputs 'name' and 'artifact-ids' cannot be used together")
        if name:
            chosen = [entry for entry in artifacts if entry[1] == name][-1:]
            if not chosen:
                raise RuntimeError(f"Artifact '{name}' not found")
        elif ids:
            wanted = [int(each) for each in (part.strip() for part in ids.split(",")) if each]
            if not wanted:
                raise RuntimeError("No valid artifact IDs provided in 'artifact-ids' input")
            chosen = [entry for entry in artifacts if entry[0] in wanted]
            if not chosen:
                raise RuntimeError("None of the provided artifact IDs were found")
            missing = sorted(set(wanted) - {entry[0] for entry in chosen})
            if missing:
                self.log(f"::warning::Could not find the following artifact IDs: {', '.join(map(str, missing))}")
        else:
            chosen = [entry for entry in artifacts if not pattern or fnmatch.fnmatchcase(entry[1], pattern)]
            if not pattern:
                self.log("No input name, artifact-ids or pattern filtered specified, downloading all artifacts")
        path = self.inside(self.path_of(given.get("path"), self.workspace))
        for artifact_id, artifact_name in chosen:
            target = path if name or merge or len(chosen) == 1 else os.path.join(path, artifact_name)
            copy_files(self.artifact_files(artifact_id), target)
            self.log(f"downloaded {artifact_name} (id {artifact_id})")
        return {"download-path": path[len(self.root or ""):] or "/"}

    def upload(self, given, name=None):
        name = name or given.get("name") or "artifact"
        paths = [line.strip() for line in given.get("path", "").split("\n") if line.strip()]
        if len(paths) != 1:
            raise RuntimeError(f"upload-artifact: one path is stood in for here, not {paths}")
        source = self.inside(self.path_of(paths[0], self.workspace))
        hidden = given.get("include-hidden-files", "false").lower() == "true"
        if not os.path.exists(source) or (os.path.isdir(source) and not [
                entry for entry in os.listdir(source) if hidden or not entry.startswith(".")]):
            if given.get("if-no-files-found", "warn") == "error":
                raise RuntimeError(f"No files were found with the provided path: {paths[0]}. No artifacts will be uploaded.")
            self.log(f"::warning::No files were found with the provided path: {paths[0]}. No artifacts will be uploaded.")
            return {}
        overwrite = given.get("overwrite", "false").lower() == "true"
        if self.root is None:
            # (On this machine: into the state at once.)
            try:
                artifact_id = self.state.add_artifact(name, source, overwrite, hidden)
            except RuntimeError as problem:
                raise RuntimeError(f"{problem}: a name that the run has is refused unless overwrite") from None
            self.log(f"uploaded {name}: id {artifact_id}")
            return {"artifact-id": str(artifact_id)}
        for artifact_id, other in self.artifacts():
            if other == name:
                if not overwrite:
                    raise RuntimeError(f"an artifact named {name} is in the run already (id {artifact_id})")
                self.removed.append(artifact_id)
                self.made = [entry for entry in self.made if entry["id"] != artifact_id]
        artifact_id = self.next_artifact
        self.next_artifact += 1
        folder = os.path.join(self.exchange_out, "artifacts", str(artifact_id))
        copy_files(source, folder, hidden)
        self.made.append({"id": artifact_id, "name": name, "folder": folder})
        self.log(f"uploaded {name}: id {artifact_id}")
        return {"artifact-id": str(artifact_id)}

    def upload_pages(self, given):
        # (As the action does: the folder as artifact.tar in the runner's
        # temporary folder, uploaded.)
        source = self.inside(self.path_of(given.get("path"), self.workspace))
        tar = os.path.join(self.temp, "artifact.tar")
        with tarfile.open(self.inside(tar), "w") as archive:
            archive.add(source, arcname=".")
        outputs = self.upload({"path": tar, "if-no-files-found": "error"}, name=given.get("name") or "github-pages")
        os.remove(self.inside(tar))
        return {"artifact_id": outputs.get("artifact-id", "")}

    def deploy_pages(self, given):
        name = given.get("artifact_name") or "github-pages"
        found = [entry for entry in self.artifacts() if entry[1] == name]
        if len(found) != 1:
            raise RuntimeError(f"{len(found)} artifacts named \"{name}\" in this run: deploy-pages takes exactly one")
        self.log(f"deploy-pages: the artifact {name} (id {found[0][0]}) would be deployed")
        return {"page_url": f"https://{REPOSITORY.split('/')[0]}.github.io/{REPOSITORY.split('/')[1]}/"}

    def attest(self, given):
        checksums = given.get("subject-checksums", "")
        if not checksums or not os.path.exists(self.inside(self.path_of(checksums, self.workspace))):
            raise RuntimeError(f"attest: no subject-checksums file {checksums!r}")
        self.log(f"attest: {checksums} (the attestation itself is the code host's)")
        return {}


def in_system(root, exchange):
    """In mmdebstrap's hook, in the user namespace: the job's steps in the system at root."""
    with open(os.path.join(exchange, "settings.json")) as file:
        saved = json.load(file)
    settings = argparse.Namespace(**saved)
    out = os.path.join(exchange, "out")
    os.makedirs(os.path.join(out, "artifacts"), exist_ok=True)
    log = open(os.path.join(out, "log"), "w")
    os.dup2(log.fileno(), 1)
    os.dup2(log.fileno(), 2)
    runner = Runner(settings, State(settings.state))
    runner.root, runner.workspace, runner.temp = root, WORKSPACE, CONTAINER_TEMP
    runner.source = os.path.join(exchange, "commit.bundle")
    runner.commit_tar = os.path.join(exchange, "commit.tar")
    runner.exchange_out = out
    runner.summary = os.path.join(out, "summary.md")
    runner.next_artifact = saved["first_id"]
    runner.made, runner.removed = [], []
    if settings.path:
        shutil.copytree(settings.path, runner.inside(STAND_INS), dirs_exist_ok=True)
    try:
        result, outputs = runner.steps(saved["timeout"], saved["resume"])
    except (RuntimeError, OSError, subprocess.SubprocessError) as problem:
        print(f"::error::{problem}", flush=True)
        result, outputs = "failure", {}
    if settings.path:
        # (What the stand-ins recorded, for the caller to check.)
        shutil.copytree(runner.inside(STAND_INS), os.path.join(out, "stand-ins"))
        if settings.system_only:
            shutil.rmtree(runner.inside(STAND_INS))
    if settings.system_only:
        # (The work tree as its first checkout left it; the step's files go,
        # and the packages that apt downloaded and installed, and its caches.)
        shutil.rmtree(runner.inside(CONTAINER_TEMP), ignore_errors=True)
        for deb in glob.glob(runner.inside("/var/cache/apt/archives/*.deb")) + glob.glob(runner.inside("/var/cache/apt/*.bin")):
            os.remove(deb)
    with open(os.path.join(out, "job.json"), "w") as file:
        json.dump({"result": result, "outputs": outputs,
                   "artifacts": [{"id": entry["id"], "name": entry["name"]} for entry in runner.made],
                   "removed": runner.removed}, file)
    return 0


def record(settings):
    state = State(settings.state)
    ids = {}
    for pair in settings.artifact:
        name, path = pair.split("=", 1)
        ids[name] = str(state.add_artifact(name, path, overwrite=True))
        print(f"{settings.record}: the artifact {name}, id {ids[name]}", flush=True)
    outputs = {}
    for pair in settings.output:
        name, value = pair.split("=", 1)
        if value.startswith("@"):
            with open(value[1:]) as file:
                value = file.read().rstrip("\n")
        outputs[name] = re.sub(r"\{id:([^}]+)\}", lambda match: ids[match.group(1)], value)
    state.save_job(settings.record, "success", outputs)
    return 0


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "--in-system":
        return in_system(sys.argv[2], sys.argv[3])
    parser = argparse.ArgumentParser(prog="here.py", usage=__doc__[__doc__.index("usage:") + 7:])
    parser.add_argument("--state", required=True)
    parser.add_argument("--event", default="workflow_dispatch")
    parser.add_argument("--ref-name", default="")
    for option in ("--input", "--secret", "--env", "--output", "--artifact"):
        parser.add_argument(option, action="append", default=[])
    parser.add_argument("--path", default="")
    parser.add_argument("--system-only", action="store_true")
    parser.add_argument("--on-this-machine", action="store_true")
    parser.add_argument("--timeout", type=int, default=0)
    parser.add_argument("--record", default="")
    parser.add_argument("workflow", nargs="?")
    parser.add_argument("job", nargs="?")
    settings = parser.parse_args()
    settings.state = os.path.abspath(settings.state)
    if settings.record:
        return record(settings)
    if not settings.workflow or not settings.job:
        parser.error("name the workflow and the job")
    settings.workflow = os.path.abspath(settings.workflow)
    settings.path = os.path.abspath(settings.path) if settings.path else ""
    settings.checkout = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    settings.sha = commit_of(settings.checkout)
    return Runner(settings, State(settings.state)).run()


if __name__ == "__main__":
    sys.exit(main())
