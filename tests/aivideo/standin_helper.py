#!/usr/bin/python3
# Plays the video model helper's side of its line protocol for the tests, with no model:
# started as "<this> <script> <command> [job file]", like the real interpreter. It copies the
# JPEG named by KESTROVA_STANDIN_FRAME for every frame, appends each command it runs (and
# a stop signal it gets) to KESTROVA_STANDIN_LOG, and behaves as KESTROVA_STANDIN_MODE says:
#   normal   every event as the real helper sends it
#   junk     the same with noise between: plain text, JSON that is no object, events with
#            keys missing or out of range, a step of zero steps, an unknown scene id
#   selfkill renders the first shot, then kills itself with SIGKILL
#   hang     sends the first step, then waits for ever (it notes SIGTERM and keeps waiting)
#   error    renders the first shot, then fails with an error event
#   short    renders all shots but the last and reports done
import json
import os
import shutil
import signal
import sys
import time

MODE = os.environ.get("KESTROVA_STANDIN_MODE", "normal")
LOG = os.environ.get("KESTROVA_STANDIN_LOG")


def note(text):
    if LOG:
        with open(LOG, "a") as log:
            log.write(text + "\n")


def send(event, **values):
    print(json.dumps(dict(event=event, **values)), flush=True)


def junk(*lines):
    if MODE == "junk":
        for line in lines:
            print(line, flush=True)


def check(job):
    send("check", torch="0.0-standin", diffusers="0.0", transformers="0.0", gpu=False)


def encode(job):
    send("stage", text="Reading the scene descriptions\u2026")
    texts = len(job["scenes"]) + 1
    for i in range(texts):
        junk("Loading checkpoint shards: 50%", '{"event": "encoded", "index": "2"}')
        send("encoded", index=i + 1, count=texts)
    open(os.path.join(job["work"], "prompts.pt"), "wb").close()


def render(job):
    if MODE == "hang":
        signal.signal(signal.SIGTERM, lambda *_: note("SIGTERM"))
    send("stage", text="Loading the video model\u2026")
    steps = job["steps"]
    scenes = job["scenes"]
    for i, scene in enumerate(scenes):
        if MODE == "short" and i == len(scenes) - 1:
            break
        if i == 1 and MODE == "selfkill":
            os.kill(os.getpid(), signal.SIGKILL)
        if i == 1 and MODE == "error":
            raise RuntimeError("The stand-in model broke")
        send("stage", text="Scene %d of %d: starting\u2026" % (i + 1, len(scenes)))
        junk("[1, 2, 3]", "not json at all", '{"event": "step", "scene": 0, "step": 3}',
             '{"event": "step", "scene": 0, "step": 3, "steps": 0, "seconds": 1.0}',
             '{"event": "step", "scene": 99, "step": 3, "steps": %d, "seconds": 1.0}' % steps,
             '{"event": "scene_done", "scene": 0, "id": "no-such-scene", "frames": 1}',
             '{"no": "event"}')
        print("a library warning", file=sys.stderr, flush=True)
        for step in range(1, steps + 1):
            send("step", scene=i, step=step, steps=steps, seconds=round(step * 0.5, 2))
            if MODE == "hang":
                while True:
                    time.sleep(0.05)
        folder = os.path.join(job["work"], scene["id"])
        os.makedirs(folder, exist_ok=True)
        for k in range(scene["frames"]):
            shutil.copyfile(os.environ["KESTROVA_STANDIN_FRAME"],
                            os.path.join(folder, "%04d.jpg" % k))
        send("scene_done", scene=i, id=scene["id"], frames=scene["frames"],
             seconds=round(steps * 0.5, 1))


def main():
    command = sys.argv[2] if len(sys.argv) > 2 else ""
    note(command)
    try:
        job = None
        if command != "check":
            with open(sys.argv[3], encoding="utf-8") as file:
                job = json.load(file)
        {"check": check, "encode": encode, "render": render}[command](job)
    except Exception as error:
        send("error", text=str(error) or type(error).__name__, detail="Traceback: stand-in")
        sys.exit(1)
    send("done")


main()
