#!/usr/bin/env bash
# Makes the game's eleven sound effects with nothing but sox's synthesiser, so
# every sound is our own. The outputs are committed; run this again only to
# change them:   tools/gen_sounds.sh [OUTPUT_DIR]   (default resources/Sounds)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
out=${1:-"$root/resources/Sounds"}
mkdir -p "$out"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# synth FILE SECONDS EFFECTS...: a mono 44.1 kHz WAV from sox's synthesiser.
synth() {
  local file=$1 seconds=$2
  shift 2
  sox -n -r 44100 -c 1 "$tmp/$file" synth "$seconds" "$@"
}
# encode NAME WAV...: the WAVs one after another as an mp3 of a few kilobytes.
encode() {
  local name=$1
  shift
  local inputs=()
  for wav in "$@"; do inputs+=("$tmp/$wav"); done
  sox "${inputs[@]}" -C 96 "$out/$name"
}

# A ball dropping: thuds closer together and quieter each time.
bounces=()
i=0
for gap in 0.30 0.22 0.16 0.11 0.08; do
  synth "bounce$i.wav" 0.07 sine 220-90 fade q 0.002 0.07 0.06 gain $((-3 - 4 * i)) pad 0 "$gap"
  bounces+=("bounce$i.wav")
  i=$((i + 1))
done
encode "Ball Bouncing.mp3" "${bounces[@]}"

# A card slid off the pile: a short brushed burst of noise.
synth deal.wav 0.14 pinknoise fade q 0.005 0.14 0.11 highpass 1800 lowpass 7000 gain -n -6
encode "card dealing.mp3" deal.wav

# A cartoon laugh, "ha" three times going down; and a single "ha".
ha() {  # ha FILE START_HZ END_HZ
  synth "$1" 0.16 sawtooth "$2-$3" synth 0.16 sine amod 28 bandpass 900 1.2q \
    fade q 0.01 0.16 0.06 gain -n -3 pad 0 0.05
}
ha ha1.wav 520 430
ha ha2.wav 470 390
ha ha3.wav 420 320
encode "Hahaha- sound-effect-cartoon.mp3" ha1.wav ha2.wav ha3.wav
ha ha.wav 500 360
encode "Ha-sound-effect-cartoon.mp3" ha.wav

# A small crowd cheering: three voices rising together, with breath.
synth voices.wav 0.75 sawtooth 330-520 sawtooth 347-545 sawtooth 362-570 remix - \
  bandpass 1100 1.5q tremolo 7 30 fade q 0.04 0.75 0.3 gain -2
synth breath.wav 0.75 pinknoise highpass 2500 fade q 0.04 0.75 0.3 gain -22
sox -m "$tmp/voices.wav" "$tmp/breath.wav" "$tmp/cheer.wav" gain -n -3
encode "Kids Yeah.mp3" cheer.wav

# A move that is not allowed: a low buzz falling away.
synth buzz.wav 0.38 square 260-110 gain -8 lowpass 1800 fade q 0.005 0.38 0.2
encode "Negative Game Impact 05.mp3" buzz.wav

# A party horn: a reedy tone bending up, with a flutter.
synth horn.wav 0.65 sawtooth 430-560 gain -6 tremolo 14 40 overdrive 8 lowpass 3200 \
  fade q 0.02 0.65 0.12 gain -n -4
encode "Party Horn #1.mp3" horn.wav

# A firecracker: a sharp bang, then a few crackles.
synth bang.wav 0.6 brownnoise gain -10 fade p 0 0.6 0.58 lowpass 2500 gain -n -1
synth crackle.wav 0.03 whitenoise fade p 0 0.03 0.028 gain -8 pad 0.12 0.02
encode "Petard 2.mp3" bang.wav crackle.wav crackle.wav crackle.wav

# Air rushing past: noise swelling and fading through a sweeping phaser.
synth whoosh.wav 0.55 pinknoise fade h 0.25 0.55 0.28 highpass 500 lowpass 4000 \
  phaser 0.8 0.74 3 0.4 0.8 -t gain -n -4
encode "Whoosh 1.mp3" whoosh.wav

# A card landing well: a quick bright rising arpeggio.
notes=()
for f in 784 988 1175 1568; do
  synth "win$f.wav" 0.07 triangle "$f" fade q 0.003 0.07 0.04 gain -8
  notes+=("win$f.wav")
done
encode "Win.mp3" "${notes[@]}"

# The end of a game: a short fanfare closing on a held major chord.
synth fan1.wav 0.16 triangle 523 triangle 659 remix - fade q 0.005 0.16 0.05 gain -6
synth fan2.wav 0.16 triangle 587 triangle 740 remix - fade q 0.005 0.16 0.05 gain -6
synth fan3.wav 1.1 triangle 523 triangle 659 triangle 784 triangle 1047 remix - \
  tremolo 5 15 fade q 0.01 1.1 0.6 gain -7
encode "FinalSound.mp3" fan1.wav fan1.wav fan2.wav fan3.wav

ls -l "$out"
