#!/usr/bin/env python3
"""Writes the fuzzers' seed corpus from one headless bot party:

  build/tools/vesk --headless --devices 3 --bots 3 --games 1 --seed 7 \
      --dump-db db.json --trace trace.jsonl --data-dir DIR
  fuzz/make_corpus.py db.json trace.jsonl fuzz/corpus

The database is dumped after the game; the room as it stood in play is that
room with the game's log (the first device's trace) and its players active.
"""
import copy
import json
import pathlib
import sys


def compact(value):
    # As the app writes records.
    return json.dumps(value, separators=(",", ":"), ensure_ascii=False)


def write(path, text):
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text(text + "\n", encoding="utf-8")


def main(db_file, trace_file, out_dir):
    db = json.loads(pathlib.Path(db_file).read_text(encoding="utf-8"))
    trace = [json.loads(line) for line in pathlib.Path(trace_file).read_text().splitlines()]
    out = pathlib.Path(out_dir)

    (code, room), = db["gameRooms"].items()
    moves = [{"Id": m["Id"], "CardId": m["CardId"], "Action": m["Action"], "Infos": m["Infos"],
              "InProgress": False} for m in trace if m["device"] == 1]
    playing = copy.deepcopy(room)
    playing["RoomState"] = "playing"
    for player in playing["Players"].values():
        player["Active"] = True
    playing["GameMoves"] = moves
    playing["GamesPlayed"] = 0
    for score in playing["Scores"].values():
        score["Score"] = 0
    del playing["Games"]

    write(out / "room_record" / "waiting.json", compact(room))
    write(out / "room_record" / "playing.json", compact(playing))

    account, profile = next(iter(db["usersdata"].items()))
    write(out / "stored_form" / "database.json", json.dumps(db, indent=2, ensure_ascii=False))
    write(out / "stored_form" / "profile.json", compact(profile))
    write(out / "stored_form" / "player.json", compact(room["Players"][account]))
    write(out / "stored_form" / "score.json", compact(room["Scores"][account]))
    write(out / "stored_form" / "start_move.json", compact(moves[0]))
    write(out / "stored_form" / "card_move.json",
          compact(next(m for m in moves if m["Action"] == "PlayCard")))

    # The moves fuzzer's form: the owner's AgoraID, then "Action CardId Infos".
    owner = room["Players"][room["RoomOwner"]]["AgoraID"]
    lines = [owner] + [f'{m["Action"]} {m["CardId"]} {m["Infos"]}'.rstrip() for m in moves]
    write(out / "moves" / "game.txt", "\n".join(lines))
    write(out / "moves" / "opening.txt", "\n".join(lines[:11]))


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    main(*sys.argv[1:])
