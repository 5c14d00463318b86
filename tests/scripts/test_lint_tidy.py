#!/usr/bin/env python3
"""scripts/lint-tidy's choices: how many jobs, which units a CI run checks, and which of the
tree's files a preprocessed unit comes from."""
import importlib.machinery
import importlib.util
import os
import unittest

ROOT = os.path.realpath(os.path.join(os.path.dirname(__file__), "..", ".."))
loader = importlib.machinery.SourceFileLoader("lint_tidy", os.path.join(ROOT, "scripts", "lint-tidy"))
spec = importlib.util.spec_from_loader("lint_tidy", loader)
lint_tidy = importlib.util.module_from_spec(spec)
loader.exec_module(lint_tidy)


class JobCount(unittest.TestCase):
    def test_jobs_come_from_the_environment_else_from_the_usable_cpus(self):
        usable = len(os.sched_getaffinity(0))
        cases = [
            ({}, usable),
            ({"JOBS": "2"}, 2),
            ({"LINT_JOBS": "3", "JOBS": "2"}, 3),
            ({"JOBS": "0"}, usable),
            ({"JOBS": "many"}, usable),
            ({"LINT_JOBS": "", "JOBS": "5"}, 5),
        ]
        for environ, jobs in cases:
            with self.subTest(environ=environ):
                self.assertEqual(lint_tidy.job_count(environ), jobs)

    def test_usable_cpus_are_those_of_the_affinity_mask(self):
        before = os.sched_getaffinity(0)
        try:
            os.sched_setaffinity(0, {min(before)})
            self.assertEqual(lint_tidy.job_count({}), 1)
        finally:
            os.sched_setaffinity(0, before)


class Scope(unittest.TestCase):
    def test_ci_checks_the_product_and_the_changed_tests(self):
        changed = {"tests/sync/ChangedTest.cpp", "tests/support/FakeHttp.h", "sync/ApiClient.h"}
        cases = [
            ("sync/ApiClient.cpp", set(), None, True),                       # every unit without a scope
            ("tests/sync/OtherTest.cpp", set(), None, True),
            ("shell/tray/Tray.cpp", set(), changed, True),                   # product units always
            ("tests/sync/ChangedTest.cpp", set(), changed, True),            # a changed test unit
            ("tests/sync/OtherTest.cpp", {"tests/support/FakeHttp.h"}, changed, True),  # changed test header
            ("tests/sync/OtherTest.cpp", {"sync/ApiClient.h"}, changed, False),  # a product header is checked with the product
            ("tests/sync/OtherTest.cpp", set(), changed, False),
            ("bench/BenchStore.cpp", set(), {"bench/BenchStore.cpp"}, True),
            ("bench/BenchStore.cpp", set(), set(), False),
        ]
        for relative, included, scope, checked in cases:
            with self.subTest(unit=relative, included=included, scope=scope):
                self.assertEqual(lint_tidy.in_scope(relative, included, scope), checked)

    def test_included_files_are_the_trees_files_named_by_line_markers(self):
        text = (f'# 1 "{ROOT}/tests/sync/OtherTest.cpp"\n'
                f'# 1 "{ROOT}/tests/support/../support/FakeHttp.h" 1\n'
                '# 1 "/usr/include/c++/12/string" 1 3\n'
                '# 12 "<built-in>"\n').encode()
        self.assertEqual(lint_tidy.included_files(text), {"tests/sync/OtherTest.cpp", "tests/support/FakeHttp.h"})


if __name__ == "__main__":
    unittest.main()
