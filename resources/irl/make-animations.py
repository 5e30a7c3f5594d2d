#!/usr/bin/env python3
"""Makes the IRL animations that ship with the program: short VP9 videos with transparency
(<id>.webm), one still preview each (<id>.webp) and the catalogue file (catalog.json), all drawn
by ffmpeg's own sources and filters. Usage: make-animations.py <ffmpeg> <output folder>.

Everything is written into a fresh folder beside the output, which then takes its place: an
interrupted run never leaves a catalogue that names a missing video."""

import json
import os
import random
import shutil
import subprocess
import sys

FPS = 25


def font_file():
    """A bold sans-serif font file for the glyphs and texts (hearts, stars, banners)."""
    try:
        found = subprocess.run(
            ["fc-match", "-f", "%{file}", "DejaVu Sans:bold"], capture_output=True, text=True, check=True
        ).stdout.strip()
        if found and os.path.isfile(found):
            return found
    except (OSError, subprocess.CalledProcessError):
        pass
    for path in ("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf", "C:/Windows/Fonts/arialbd.ttf"):
        if os.path.isfile(path):
            return path
    sys.exit("make-animations: no font file found (DejaVu Sans Bold)")


def esc(path):
    """A path as a filter option value: its separators and drive colon escaped."""
    return path.replace("\\", "/").replace(":", "\\:").replace("'", "\\'")


class Anim:
    def __init__(self, font):
        self.font = esc(font)

    def canvas(self, w, h, seconds):
        return f"color=c=black@0.0:s={w}x{h}:r={FPS}:d={seconds},format=rgba"

    def glyph(self, text, size, color, x, y, alpha="1"):
        return (
            f"drawtext=fontfile='{self.font}':text='{text}':fontsize={size}:fontcolor={color}"
            f":x='{x}':y='{y}':alpha='{alpha}'"
        )


def rising_hearts(a, seconds):
    rnd = random.Random(1)
    parts = [a.canvas(256, 256, seconds)]
    for i in range(9):
        start = i * seconds / 12
        rise = rnd.uniform(1.4, 2.0)
        size = rnd.randint(28, 70)
        x0 = rnd.randint(10, 190)
        color = rnd.choice(["0xff2d55", "0xff5c8a", "0xe0115f", "0xff8fab"])
        t = f"(t-{start:.2f})"
        parts.append(
            a.glyph("♥", size, color, f"{x0}+14*sin(3*{t}+{i})", f"h-(h+th)*{t}/{rise:.2f}", f"if(lt({t},0),0,1)")
        )
    return ",".join(parts)


def beating_heart(a, seconds):
    # One big heart growing and shrinking twice a second: its size cannot change per frame, so
    # the picture is scaled by a zoom of the whole frame.
    return (
        f"{a.canvas(256, 256, seconds)},"
        f"{a.glyph('♥', 170, '0xff2d55', '(w-tw)/2', '(h-th)/2+6')},"
        "scale=256:256,"
        "zoompan=z='1+0.12*abs(sin(PI*2*in/25))':d=1:s=256x256:fps=25:"
        "x='iw/2-(iw/zoom/2)':y='ih/2-(ih/zoom/2)'"
    )


def confetti(a, seconds):
    rnd = random.Random(2)
    parts = [a.canvas(320, 320, seconds)]
    for i in range(36):
        start = rnd.uniform(-1.0, seconds - 1.2)
        fall = rnd.uniform(1.4, 2.4)
        x0 = rnd.randint(0, 300)
        color = rnd.choice(["0xffd60a", "0x2ec4b6", "0xff3f8e", "0x4361ee", "0xfb8500", "0x80ed99"])
        shape = rnd.choice(["■", "●", "▲", "▬"])
        t = f"(t-({start:.2f}))"
        parts.append(
            a.glyph(shape, rnd.randint(16, 28), color, f"{x0}+12*sin(4*{t}+{i})", f"-th+(h+th)*{t}/{fall:.2f}")
        )
    return ",".join(parts)


def twinkling_stars(a, seconds):
    rnd = random.Random(3)
    parts = [a.canvas(256, 256, seconds)]
    for i in range(10):
        phase = rnd.uniform(0, 6.28)
        parts.append(
            a.glyph(
                "★",
                rnd.randint(24, 56),
                rnd.choice(["0xffe066", "0xfff3b0", "0xffd000"]),
                str(rnd.randint(8, 200)),
                str(rnd.randint(8, 200)),
                f"0.15+0.85*abs(sin(2.2*t+{phase:.2f}))",
            )
        )
    return ",".join(parts)


def banner(a, seconds, text, color):
    # A ribbon that slides in from the left, holds, then fades out.
    w, h = 512, 160
    slide = "if(lt(t,0.5),-w+w*t/0.5,0)"
    ribbon = (
        f"color=c={color}:s={w - 40}x{h - 50}:r={FPS}:d={seconds},format=rgba,"
        f"drawbox=x=0:y=0:w=iw:h=8:color=white@0.6:t=fill,"
        f"drawbox=x=0:y=ih-8:w=iw:h=8:color=white@0.6:t=fill,"
        f"drawtext=fontfile='{a.font}':text='{text}':fontsize=64:fontcolor=white:borderw=3:"
        f"bordercolor=0x00000080:x=(w-tw)/2:y=(h-th)/2"
    )
    return (
        f"{a.canvas(w, h, seconds)}[bg];{ribbon}[r];"
        f"[bg][r]overlay=x='20+{slide}':y=25:format=auto,"
        f"fade=t=out:st={seconds - 0.5}:d=0.5:alpha=1"
    )


def gift_box(a, seconds, label):
    """A red box with a yellow ribbon and bow, as the graph's stream `label` (opaque rectangles laid
    over the transparent canvas, since a box drawn in place keeps the canvas's transparency)."""
    pieces = [(140, 105, 30, 80, "0xe63946"), (160, 30, 20, 58, "0xc1121f"), (24, 127, 88, 58, "0xffd60a")]
    graph = [f"{a.canvas(200, 200, seconds)}[{label}0]"]
    for i, (w, h, x, y, color) in enumerate(pieces):
        graph.append(f"color=c={color}:s={w}x{h}:r={FPS}:d={seconds},format=rgba[{label}p{i}]")
        graph.append(f"[{label}{i}][{label}p{i}]overlay=x={x}:y={y}:format=auto[{label}{i + 1}]")
    graph.append(f"[{label}{len(pieces)}]{a.glyph('✿', 64, '0xffd60a', '(w-tw)/2', '8')}[{label}]")
    return ";".join(graph)


def spinning_gift(a, seconds):
    return (
        f"{gift_box(a, seconds, 'g')};[g]pad=256:256:28:28:color=black@0.0,"
        "rotate=a='2*PI*t/1.5':c=none:ow=256:oh=256"
    )


def bouncing_gift(a, seconds):
    return (
        f"{a.canvas(256, 256, seconds)}[bg];{gift_box(a, seconds, 'g')};[g]scale=150:150[gs];"
        "[bg][gs]overlay=x=53:y='96-90*abs(sin(PI*t/0.8))':format=auto"
    )


# id, name, category, place, seconds, hue_random, size, the filter graph maker
ANIMATIONS = [
    ("coeurs-montants", "Cœurs qui montent", "coeurs", "plein-ecran", 3, False, None, rising_hearts),
    ("coeur-battant", "Cœur qui bat", "coeurs", "centre", 2, True, 30, beating_heart),
    ("confettis", "Pluie de confettis", "fete", "plein-ecran", 3, False, None, confetti),
    ("etoiles", "Étoiles scintillantes", "fete", None, 3, True, 25, twinkling_stars),
    ("merci", "Bannière Merci !", "merci", "centre", 3, False, 60,
     lambda a, s: banner(a, s, "Merci !", "0xff2d55")),
    ("bienvenue", "Bannière Bienvenue !", "merci", "centre", 3, False, 60,
     lambda a, s: banner(a, s, "Bienvenue !", "0x4361ee")),
    ("cadeau-tournant", "Cadeau qui tourne", "cadeaux", None, 3, True, 20, spinning_gift),
    ("cadeau-rebond", "Cadeau qui rebondit", "cadeaux", "centre", 3, False, 25, bouncing_gift),
]

CATEGORIES = [
    {"id": "coeurs", "name": "Cœurs"},
    {"id": "fete", "name": "Fête"},
    {"id": "merci", "name": "Merci"},
    {"id": "cadeaux", "name": "Cadeaux"},
]


def encode(ffmpeg, graph, seconds, folder, anim_id):
    # The preview is the frame at two thirds of the animation, when everything is on screen.
    still = int(seconds * FPS * 2 / 3)
    subprocess.run(
        [
            ffmpeg, "-hide_banner", "-loglevel", "error", "-nostdin", "-y",
            "-filter_complex", f"{graph},format=rgba,split[v][p];[p]select='eq(n\\,{still})'[s]",
            "-map", "[v]", "-c:v", "libvpx-vp9", "-pix_fmt", "yuva420p", "-b:v", "0", "-crf", "38",
            "-deadline", "good", "-cpu-used", "5", "-auto-alt-ref", "0", "-row-mt", "1",
            "-metadata", "title=" + anim_id, "-an", os.path.join(folder, anim_id + ".webm"),
            "-map", "[s]", "-frames:v", "1", "-c:v", "libwebp", "-quality", "70",
            os.path.join(folder, anim_id + ".webp"),
        ],
        check=True,
    )


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: make-animations.py <ffmpeg> <output folder>")
    ffmpeg, out = sys.argv[1], os.path.abspath(sys.argv[2])
    fresh = out + ".new"
    shutil.rmtree(fresh, ignore_errors=True)
    os.makedirs(fresh)
    a = Anim(font_file())
    items = []
    for anim_id, name, category, place, seconds, hue, size, make in ANIMATIONS:
        encode(ffmpeg, make(a, seconds), seconds, fresh, anim_id)
        item = {"id": anim_id, "name": name, "category": category, "duration_s": seconds}
        if place:
            item["place"] = place
        if hue:
            item["hue_random"] = True
        if size is not None:
            item["size"] = size
        items.append(item)
    with open(os.path.join(fresh, "catalog.json"), "w", encoding="utf-8") as f:
        json.dump({"categories": CATEGORIES, "items": items}, f, ensure_ascii=False, indent=2)
        f.write("\n")
    shutil.rmtree(out, ignore_errors=True)
    os.rename(fresh, out)


if __name__ == "__main__":
    main()
