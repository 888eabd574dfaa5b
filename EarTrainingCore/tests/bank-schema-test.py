#!/usr/bin/python3
# SPDX-License-Identifier: MIT
# Every shipped bank and documented example keeps docs/bank.schema.json, and the schema itself
# refuses the faults it is meant to name (so that this test can fail).
#
#   bank-schema-test.py SOURCE_DIR
import copy
import json
import pathlib
import sys

import jsonschema

source = pathlib.Path(sys.argv[1])
schema = json.loads((source / "docs/bank.schema.json").read_text(encoding="utf-8"))
jsonschema.Draft202012Validator.check_schema(schema)
validator = jsonschema.Draft202012Validator(schema)

failures = 0
files = sorted((source / "EarTrainingCore_EarTrainingCore.bundle/banks").glob("*.json"))
files += sorted((source / "docs/examples").glob("*.json"))
if len(files) < 2:
    print("FAIL: no banks found under", source)
    failures += 1
for path in files:
    for error in validator.iter_errors(json.loads(path.read_text(encoding="utf-8"))):
        print(f"FAIL: {path}: /{'/'.join(map(str, error.absolute_path))}: {error.message}")
        failures += 1

example = json.loads((source / "docs/examples/major-or-minor.json").read_text(encoding="utf-8"))
broken = {
    "format version 1": lambda b: b.update(formatVersion=1),
    "text in neither language": lambda b: b.update(title={}),
    "note off the piano": lambda b: b["exercises"][0]["questions"][0]["notes"].append(109),
    "unknown category": lambda b: b["exercises"][0]["questions"][0].update(category="interval"),
    "missing hint": lambda b: b["exercises"][0]["questions"][0].pop("hint"),
    "no exercises": lambda b: b.update(exercises=[]),
    "no options, none shared": lambda b: b["exercises"][0]["questions"][0].pop("options"),
    "empty shared options": lambda b: b["exercises"][0].update(options=[]),
    "shared option without label": lambda b: b["exercises"][0].update(options=[{"id": "major"}]),
}
for name, change in broken.items():
    bank = copy.deepcopy(example)
    change(bank)
    if validator.is_valid(bank):
        print(f"FAIL: the schema accepts a bank with a fault: {name}")
        failures += 1

sys.exit(1 if failures else 0)
