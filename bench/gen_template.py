#!/usr/bin/env python3
"""Writes large valid workflow templates for benchmarks.

Shapes:
  chain    steps in a line, mixed kinds (manual tasks, adapter actions, notifications, timers)
  fanout   one start step with an edge to every other step
  diamond  repeated split-and-join: a step, two parallel steps, a join step
  branch   repeated branch steps with two conditional edges and a default edge
  policy   a run of policy checks in a line, ending in a notification
  adapter  a run of adapter actions in a line
  parked   a run of policy checks in a line, ending in an approval: `run --save`
           leaves an instance of one transition per check waiting at the end
  colliding  the chain, with step ids chosen so that a fixed, unkeyed hash of
           them (splitmix64's finalizer over high ^ mix(low)) is the same for
           every id: what a hostile template sends against a table whose hash
           it can compute

Usage: gen_template.py SHAPE STEPS OUT [--status draft|published] [--action ACTION]
                       [--kinds KIND,...]
--kinds picks the step kinds that chain, colliding, fanout and diamond cycle through (default:
all of manual_task, adapter_action, notification, timer); leaving out manual_task
gives templates that `run` walks to the end instead of stopping at the first task.
The output is JSON with one step or edge per line.
"""
import argparse
import json
import sys


MASK = 0xFFFFFFFFFFFFFFFF
MIX_FACTORS = (0xBF58476D1CE4E5B9, 0x94D049BB133111EB)


def ordinary_step_id(i):
    h = (i * 0x9E3779B97F4A7C15) & MASK
    return "%08x-%04x-4%03x-8%03x-%012x" % (
        h >> 32, (h >> 16) & 0xFFFF, (h >> 4) & 0xFFF, h & 0xFFF, i)


def mix(x):
    x ^= x >> 30
    x = (x * MIX_FACTORS[0]) & MASK
    x ^= x >> 27
    x = (x * MIX_FACTORS[1]) & MASK
    return x ^ (x >> 31)


def undo_shift(y, shift):
    x = y
    for _ in range(64 // shift + 1):
        x = y ^ (x >> shift)
    return x


def unmix(h):
    x = undo_shift(h, 31)
    x = (x * pow(MIX_FACTORS[1], -1, 1 << 64)) & MASK
    x = undo_shift(x, 27)
    x = (x * pow(MIX_FACTORS[0], -1, 1 << 64)) & MASK
    return undo_shift(x, 30)


def colliding_step_id(i):
    # The hash is mix(high ^ mix(low)) of the two little-endian halves: with
    # high chosen for each low, every id has the same one.
    low = (i * 0x9E3779B97F4A7C15) & MASK
    high = unmix(0x2545F4914F6CDD1D) ^ mix(low)
    text = (high.to_bytes(8, "little") + low.to_bytes(8, "little")).hex()
    return "%s-%s-%s-%s-%s" % (text[:8], text[8:12], text[12:16], text[16:20], text[20:])


step_id = ordinary_step_id


ALL_KINDS = {
    "manual_task": {"kind": "manual_task", "title": "Review the change",
                    "description_encrypted": None},
    "adapter_action": {"kind": "adapter_action",
                       "action": {"adapter": "incident_update", "incident_reference": "INC-7",
                                  "new_status": "open"}},
    "notification": {"kind": "notification", "subject": "step finished"},
    "timer": {"kind": "timer", "duration_seconds": 60},
}
KINDS = list(ALL_KINDS.values())


def step(i, kind, risk="low"):
    return {"step_id": step_id(i), "name": "step %d" % i, "kind": kind, "risk": risk}


def edge(a, b, when=None):
    e = {"from": step_id(a), "to": step_id(b)}
    if when is not None:
        e["when"] = when
    return e


def shape_chain(n, _):
    steps = (step(i, KINDS[i % len(KINDS)]) for i in range(n))
    edges = (edge(i, i + 1) for i in range(n - 1))
    return steps, edges


def shape_fanout(n, _):
    steps = (step(i, KINDS[i % len(KINDS)]) for i in range(n))
    edges = (edge(0, i) for i in range(1, n))
    return steps, edges


def shape_diamond(n, _):
    # 0 -> (1, 2) -> 3 -> (4, 5) -> 6 ...
    n = max(1, (n - 1) // 3 * 3 + 1)
    steps = (step(i, KINDS[i % len(KINDS)]) for i in range(n))

    def edges():
        for top in range(0, n - 1, 3):
            yield edge(top, top + 1)
            yield edge(top, top + 2)
            yield edge(top + 1, top + 3)
            yield edge(top + 2, top + 3)
    return steps, edges()


def shape_branch(n, _):
    # branch b -> (eu, us, default) -> next branch
    n = max(1, (n - 1) // 4 * 4 + 1)

    def steps():
        for i in range(n):
            yield step(i, {"kind": "branch", "fact": "region"} if i % 4 == 0 else KINDS[i % 3])

    def edges():
        for b in range(0, n - 1, 4):
            yield edge(b, b + 1, "eu")
            yield edge(b, b + 2, "us")
            yield edge(b, b + 3)
            for leaf in (b + 1, b + 2, b + 3):
                yield edge(leaf, b + 4)
    return steps(), edges()


def shape_policy(n, action):
    steps = (step(i, {"kind": "policy_check", "action": action}, "standard") if i < n - 1
             else step(i, {"kind": "notification", "subject": "all checks passed"})
             for i in range(n))
    edges = (edge(i, i + 1) for i in range(n - 1))
    return steps, edges


def shape_parked(n, action):
    steps = (step(i, {"kind": "policy_check", "action": action}, "standard") if i < n - 1
             else step(i, {"kind": "approval", "approval_type": "bench", "expires_in_seconds": 86400})
             for i in range(n))
    edges = (edge(i, i + 1) for i in range(n - 1))
    return steps, edges


def shape_adapter(n, _):
    steps = (step(i, ALL_KINDS["adapter_action"]) for i in range(n))
    edges = (edge(i, i + 1) for i in range(n - 1))
    return steps, edges


SHAPES = {"chain": shape_chain, "fanout": shape_fanout, "diamond": shape_diamond,
          "branch": shape_branch, "policy": shape_policy, "adapter": shape_adapter,
          "colliding": shape_chain, "parked": shape_parked}


def write_list(out, items):
    first = True
    for item in items:
        out.write("\n    " if first else ",\n    ")
        out.write(json.dumps(item, separators=(",", ": ")))
        first = False
    out.write("\n  " if not first else "")


def main():
    global step_id
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("shape", choices=sorted(SHAPES))
    parser.add_argument("steps", type=int)
    parser.add_argument("out")
    parser.add_argument("--status", default="published")
    parser.add_argument("--action", default="flow.start-high-risk")
    parser.add_argument("--kinds", default=",".join(ALL_KINDS))
    args = parser.parse_args()
    kinds = args.kinds.split(",")
    unknown = [k for k in kinds if k not in ALL_KINDS]
    if unknown or not kinds:
        parser.error("unknown kind in --kinds: %s" % ",".join(unknown))
    KINDS[:] = [ALL_KINDS[k] for k in kinds]
    if args.shape == "colliding":
        step_id = colliding_step_id
    steps, edges = SHAPES[args.shape](max(1, args.steps), args.action)
    with open(args.out, "w", encoding="utf-8") as out:
        out.write('{\n  "contract_version": 1,\n')
        out.write('  "template_id": "6f0c1e52-8d0a-4b4e-9a55-0d3a1f1f0001",\n')
        out.write('  "tenant_id": "6f0c1e52-8d0a-4b4e-9a55-0d3a1f1f0002",\n')
        out.write('  "workspace_id": "6f0c1e52-8d0a-4b4e-9a55-0d3a1f1f0003",\n')
        out.write('  "name": "bench %s %d",\n' % (args.shape, args.steps))
        out.write('  "description": "generated for benchmarks",\n')
        out.write('  "version": 1,\n  "status": "%s",\n' % args.status)
        out.write('  "steps": [')
        write_list(out, steps)
        out.write('],\n  "edges": [')
        write_list(out, edges)
        out.write('],\n  "created_at": "2026-01-01T00:00:00Z",\n')
        out.write('  "updated_at": "2026-01-01T00:00:00Z"\n}')


if __name__ == "__main__":
    sys.exit(main())
