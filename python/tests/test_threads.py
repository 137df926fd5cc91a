"""The calls that read, write or convert data let go of the interpreter's lock: another
thread runs while they work."""
from __future__ import annotations

import random
import sys
import threading
import time

import pytest

import brindle

# Eight letters at random: an XMem stream a third of its size, made and read in earnest.
BIG = random.Random(9).randbytes(1 << 16).translate(bytes(b"abcdefgh"[i % 8] for i in range(256))) * 48


def steps_of_another_thread_during(call) -> int:
    """How many steps a counting thread takes while call runs."""
    counted = [0]
    started, done = threading.Event(), threading.Event()

    def count():
        started.set()
        while not done.is_set():
            counted[0] += 1
            time.sleep(0)  # gives the lock back, so that the calling thread takes it when it can

    # The calling thread gives the lock up only where it waits, never because time ran out.
    interval = sys.getswitchinterval()
    sys.setswitchinterval(1000)
    counter = threading.Thread(target=count)
    try:
        counter.start()
        started.wait()
        before = counted[0]
        call()
        return counted[0] - before
    finally:
        done.set()
        counter.join()
        sys.setswitchinterval(interval)


@pytest.fixture(scope="module")
def big_archive(tmp_path_factory):
    path = tmp_path_factory.mktemp("big") / "big.arc"
    with brindle.Writer(path, "xbox") as writer:
        for part in range(4):
            writer.add(f"big{part}.0000ABCD", BIG)
    return path


def pack_call(tmp_path, archive):
    (tmp_path / "mod").mkdir()
    (tmp_path / "mod" / "big.0000ABCD").write_bytes(BIG)
    return lambda: brindle.pack(tmp_path / "mod", platform="xbox", jobs=1)


def add_call(tmp_path, archive):
    writer = brindle.Writer(tmp_path / "w.arc", "xbox")
    return lambda: writer.add("big.0000ABCD", BIG)


# Each makes what its call needs, and gives the call.
CALLS = {
    "add": add_call,
    "read": lambda tmp_path, archive: lambda: [archive.read(entry) for entry in archive.entries],
    "test": lambda tmp_path, archive: lambda: archive.test(jobs=1),
    "extract": lambda tmp_path, archive: lambda: archive.extract(tmp_path / "out", jobs=1),
    "pack": pack_call,
}


@pytest.mark.parametrize("name", CALLS)
def test_a_long_call_lets_other_threads_run(tmp_path, big_archive, name):
    with brindle.open(big_archive) as archive:
        call = CALLS[name](tmp_path, archive)
        assert steps_of_another_thread_during(call) > 0
