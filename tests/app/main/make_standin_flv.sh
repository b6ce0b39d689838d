#!/usr/bin/env bash
# Makes the H.264 FLV that the Windows build's stand-in encoder plays, as the program's encoder
# would write it: libx264 without B-frames, a key frame every two seconds of frames.
#
# Usage: make_standin_flv.sh OUTPUT WIDTHxHEIGHT FPS FRAMES
set -eu
output=$1
size=$2
fps=$3
frames=$4
ffmpeg=/usr/bin/ffmpeg
[ -x "$ffmpeg" ] || { echo "no $ffmpeg (run scripts/setup)" >&2; exit 1; }
mkdir -p "$(dirname "$output")"
tmp=$output.tmp-$$
"$ffmpeg" -hide_banner -loglevel error -nostdin -y -f lavfi -i "testsrc2=size=$size:rate=$fps" \
  -frames:v "$frames" -an -c:v libx264 -preset ultrafast -tune zerolatency -pix_fmt yuv420p \
  -bf 0 -g $((fps * 2)) -sc_threshold 0 -f flv "$tmp"
mv -f "$tmp" "$output"
