"""A Python player's games as tasks on a Dask cluster of this machine (a scheduler and a
worker on loopback addresses of their own): the same figures as on this machine."""

import os
import shutil
import subprocess
import time

import pytest

from conftest import doc_code, evaluate

SCHEDULER_ADDRESS = "127.0.9.20"
WORKER_ADDRESS = "127.0.9.21"
START_SECONDS = 60


@pytest.fixture
def cluster(tmp_path):
    if shutil.which("dask-scheduler") is None or shutil.which("dask-worker") is None:
        pytest.skip("Dask is not installed (Debian: python3-distributed)")
    scheduler_file = str(tmp_path / "scheduler.json")
    logs = []
    processes = []

    def start(name, args):
        log = open(str(tmp_path / (name + ".log")), "w")
        logs.append(log)
        processes.append(subprocess.Popen(args, stdout=log, stderr=subprocess.STDOUT,
                                          stdin=subprocess.DEVNULL))

    def wait_for(ready, what):
        deadline = time.monotonic() + START_SECONDS
        while not ready():
            assert time.monotonic() < deadline, "%s did not start; logs in %s" % (what, tmp_path)
            time.sleep(0.1)

    try:
        start("scheduler", ["dask-scheduler", "--host", SCHEDULER_ADDRESS, "--port", "0",
                            "--no-dashboard", "--scheduler-file", scheduler_file])
        wait_for(lambda: os.path.exists(scheduler_file) and os.path.getsize(scheduler_file) > 0,
                 "the scheduler")
        start("worker", ["dask-worker", "--host", WORKER_ADDRESS, "--nthreads", "2",
                         "--no-nanny", "--no-dashboard", "--scheduler-file", scheduler_file])
        worker_log = str(tmp_path / "worker.log")
        wait_for(lambda: "Registered to" in open(worker_log).read(), "the worker")
        yield scheduler_file
    finally:
        for process in reversed(processes):
            process.kill()
            process.wait()
        for log in logs:
            log.close()


def test_python_player_on_the_cluster_plays_the_local_games(fels, cluster, tmp_path):
    path = tmp_path / "nearest.py"
    path.write_text(doc_code("python.md", "Players in Python in the workbench"))
    player = "python:%s:Nearest" % path
    games = ["--seeds", "1-3", "--frames", "300", "--player", player + ",baseline"]
    code, _out, err, local = evaluate(*games)
    assert code == 0, err
    code, out, err, remote = evaluate(*games, "--scheduler", cluster)
    assert code == 0, err
    for name in (player, "baseline"):
        assert ([g["score"] for g in remote["players"][name]["games"]]
                == [g["score"] for g in local["players"][name]["games"]]), name
        assert remote["players"][name]["aggregates"] == local["players"][name]["aggregates"]
    assert remote["paired"] == local["paired"]
    assert "on the cluster" in out and "6/6 games on the cluster" in err
