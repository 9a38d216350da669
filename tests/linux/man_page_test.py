#!/usr/bin/env python3
"""The manual page as man and groff read it, against the tool's own --help:
an option added to one and not the other is a failure here.

usage: man_page_test.py MAPINFO MAN_PAGE
"""
import os
import re
import subprocess
import sys
import unittest

MAPINFO, PAGE = (os.path.abspath(a) for a in sys.argv[1:3])


def help_text():
    return subprocess.run([MAPINFO, "--help"], check=True, capture_output=True,
                          text=True).stdout


def page_source():
    with open(PAGE, encoding="utf-8") as f:
        return f.read()


def section(source, name):
    """The roff lines of one .SH section, up to the next."""
    match = re.search(rf"^\.SH {name}\n(.*?)(?=^\.SH |\Z)", source, re.S | re.M)
    assert match, f"no section {name}"
    return match.group(1)


def item_heads(text):
    """The first line of each .TP item, with roff's escaped hyphens made plain."""
    lines = text.split("\n")
    return [lines[i + 1].replace("\\-", "-") for i, line in enumerate(lines[:-1])
            if line == ".TP"]


class ManPage(unittest.TestCase):
    def test_no_warnings(self):
        for command in (["man", "--warnings", "-E", "UTF-8", "-l", PAGE],
                        ["groff", "-man", "-ww", "-z", PAGE]):
            run = subprocess.run(command, capture_output=True, text=True,
                                 env=dict(os.environ, MANWIDTH="80", MAN_KEEP_STDERR="1"))
            self.assertEqual((run.returncode, run.stderr), (0, ""), command[0])

    def test_sections_of_a_manual(self):
        source = page_source()
        self.assertRegex(source, r'(?m)^\.TH MAPINFO 1 ')
        heads = re.findall(r"(?m)^\.SH (.*)$", source)
        self.assertEqual(heads, ["NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "EXIT STATUS",
                                 "EXAMPLES", "FILES", "SEE ALSO"])

    def test_every_option_of_the_help_is_an_item(self):
        # An option's line of the help begins with it, its text two spaces after.
        options = set()
        for line in re.findall(r"(?m)^  (-.*?)(?:  |$)", help_text()):
            options |= set(re.findall(r"(?<![\w-])(--?[a-z][\w-]*)", line))
        self.assertGreaterEqual(options, {"--json", "--thumbnail", "--codepage", "--version"})
        documented = set()
        for head in item_heads(section(page_source(), "OPTIONS")):
            documented |= set(re.findall(r"(?<![\w-])(--?[a-z][\w-]*)", head))
        self.assertEqual(options - documented, set(), "in --help, not in the page")
        self.assertEqual(documented - options, set(), "in the page, not in --help")

    def test_synopsis_names_the_help_usage_options(self):
        usage = help_text().split("\n\n")[0]
        synopsis = section(page_source(), "SYNOPSIS").replace("\\-", "-")
        for option in set(re.findall(r"(?<![\w-])(--?[a-z][\w-]*)", usage)):
            self.assertIn(option, synopsis)

    def test_exit_statuses_as_the_help_gives_them(self):
        help_statuses = help_text().split("Exit status:")[1]
        given = set(re.findall(r"(?<![\w-])([0-9]) (?:when|for)", help_statuses.replace("\n", " ")))
        self.assertEqual(given, {"0", "1", "2", "3"})
        self.assertEqual(set(item_heads(section(page_source(), "EXIT STATUS"))),
                         {f".B {n}" for n in given})


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
