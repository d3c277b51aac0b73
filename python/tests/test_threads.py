"""Two threads deinterlacing at once give the single-thread results."""

import threading

import numpy as np

import strovex
from conftest import PACKED, PLANAR, picture


def jobs():
    work = []
    for layout in (PLANAR, PACKED):
        frames = [picture(layout, 720, 576, seed=layout * 100 + i) for i in range(4)]
        for i, frame in enumerate(frames):
            prev = frames[i - 1]
            top = i % 2 == 0
            work += [
                lambda f=frame, t=top: strovex.double_line(f, top_field=t),
                lambda f=frame, t=top: strovex.blend(f, top_field=t),
                lambda f=frame, t=top: strovex.six_tap(f, top_field=t),
                lambda f=frame, t=top: strovex.chroma_correction(f, top_field=t),
                lambda f=frame, p=prev, t=top: strovex.motion(f, p, top_field=t),
                lambda f=frame, t=top: strovex.area(f, top_field=t),
            ]
    return work


def test_two_threads_give_the_single_thread_results():
    work = jobs()
    alone = [job() for job in work]
    rounds = 3
    results = [[None] * len(work) for _ in range(2)]
    failures = []
    start = threading.Barrier(2)

    def run(slot):
        try:
            start.wait()
            order = list(range(len(work)))
            if slot == 1:
                order.reverse()
            for _ in range(rounds):
                for index in order:
                    got = work[index]()
                    if results[slot][index] is not None and not np.array_equal(got, results[slot][index]):
                        failures.append((slot, index))
                    results[slot][index] = got
        except Exception as error:  # reported below; a thread's exception is lost otherwise
            failures.append(error)

    threads = [threading.Thread(target=run, args=(slot,)) for slot in (0, 1)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert not failures
    for slot in (0, 1):
        for index, expected in enumerate(alone):
            np.testing.assert_array_equal(results[slot][index], expected, err_msg="thread %d job %d" % (slot, index))
