#!/usr/bin/python3
"""How often parts of the picture flash, speed by speed, on a 60 Hz screen.

A rough count after the general flash and red flash thresholds that accessibility guidelines
give (WCAG 2.3.1): the native program runs headless with --record at each speed, and of its
screens this takes the ones a 60 Hz display would show (refresh k shows the screen after frame
floor(k * speed / 60)). Between two shown screens, a pixel makes a transition when its relative
luminance changes by 0.1 or more and the darker of the two is below 0.8 (general), or when one
of the two is saturated red and its red less green and blue, times 320, changes by more than 20
(red). An area of the picture, a third of its width and of its height (what a 10-degree field
takes of a 1024 x 768 screen at the usual distance), makes a transition when a quarter of its
pixels make one the same way; two opposite transitions are a flash. Areas are taken at 11 x 9
places over the picture, and for each the most flashes within any one second is counted.

    flash-count.py                  the table for the speeds the page steps through, and the
                                    highest speed at which no area flashes more than 3 times a
                                    second (searched to within --resolution frames a second)
    flash-count.py --speeds 500,1000,1500
    flash-count.py --readme README.md   also writes the table into that file, between its
                                    flash figures markers

Uses Debian's python3-numpy and python3-pil (scripts/install-dependencies.sh --tests).
"""
import argparse
import math
import os
import re
import subprocess
import sys
import tempfile

import numpy as np
from PIL import Image

WIDTH, HEIGHT = 640, 480
REFRESH = 60  # screens a second
AREA_WIDTH, AREA_HEIGHT = 213, 160  # a third of the picture each way
AREA_COLUMNS, AREA_ROWS = 11, 9
AREA_SHARE = 0.25  # of an area's pixels for a transition of the area
MOST_FLASHES = 3  # a second, in any area
# Speeds the page's `slower` and `faster` step through from its default of 1,000.
PAGE_SPEEDS = [125, 250, 500, 1000, 2000, 4000, 8000, 16000, 32000, 64000, 128000, 256000,
               512000, 1024000]
# Whole recordings of every frame are kept up to this many frames; above it the screens shown
# are taken every round(speed / 60) frames, a spacing off by at most half a frame.
EVERY_FRAME_UP_TO = 40000


def linear_light():
    """sRGB's 8-bit values as linear light, 0 to 1: a table by value."""
    c = np.arange(256, dtype=np.float64) / 255
    return np.where(c <= 0.04045, c / 12.92, ((c + 0.055) / 1.055) ** 2.4)


LINEAR = linear_light()


class Screen:
    """What the count needs of one shown screen: luminance, red saturation and redness."""

    def __init__(self, rgb):
        r, g, b = (LINEAR[rgb[:, :, i]] for i in range(3))
        self.luminance = 0.2126 * r + 0.7152 * g + 0.0722 * b
        total = r + g + b
        self.saturated_red = (total > 0) & (r >= 0.8 * np.where(total > 0, total, 1))
        self.redness = np.maximum(0.0, (r - g - b) * 320)


def area_places(width=WIDTH, height=HEIGHT):
    """The top-left corners of the areas, in rows of columns."""
    lefts = [round(i * (width - AREA_WIDTH) / (AREA_COLUMNS - 1)) for i in range(AREA_COLUMNS)]
    tops = [round(j * (height - AREA_HEIGHT) / (AREA_ROWS - 1)) for j in range(AREA_ROWS)]
    return [(left, top) for top in tops for left in lefts]


def area_sums(mask, places):
    """The count of set pixels in each area, through the mask's summed table."""
    table = np.zeros((mask.shape[0] + 1, mask.shape[1] + 1), dtype=np.int64)
    table[1:, 1:] = mask.cumsum(0).cumsum(1)
    sums = []
    for left, top in places:
        right, bottom = left + AREA_WIDTH, top + AREA_HEIGHT
        sums.append(table[bottom, right] - table[top, right] - table[bottom, left] +
                    table[top, left])
    return np.array(sums)


class FlashCounter:
    """Transitions of each area, as screens are shown one after the other."""

    def __init__(self, width=WIDTH, height=HEIGHT):
        self.places = area_places(width, height)
        self.needed = AREA_SHARE * AREA_WIDTH * AREA_HEIGHT
        count = len(self.places)
        # For the general and the red count: the last transition's direction in each area (+1
        # brighter, -1 darker, 0 none yet), and the refreshes that showed the transitions.
        self.direction = {kind: np.zeros(count, dtype=np.int8) for kind in ('general', 'red')}
        self.moments = {kind: [[] for _ in range(count)] for kind in ('general', 'red')}
        self.last = None

    def show(self, screen, refresh):
        """The screen that a refresh (counted from 0, 60 a second) shows."""
        if self.last is not None:
            before = self.last
            darker = np.minimum(before.luminance, screen.luminance)
            change = screen.luminance - before.luminance
            general = (change >= 0.1) & (darker < 0.8), (change <= -0.1) & (darker < 0.8)
            red = before.saturated_red | screen.saturated_red
            reddening = screen.redness - before.redness
            redness = red & (reddening > 20), red & (reddening < -20)
            for kind, (up, down) in (('general', general), ('red', redness)):
                self._note(kind, area_sums(up, self.places) >= self.needed,
                           area_sums(down, self.places) >= self.needed, refresh)
        self.last = screen

    def _note(self, kind, up, down, refresh):
        direction = self.direction[kind]
        for area in np.nonzero(up | down)[0]:
            # An area whose pixels go both ways at once has changed against its last way.
            way = 1 if up[area] and (not down[area] or direction[area] != 1) else -1
            if way != direction[area]:
                direction[area] = way
                self.moments[kind][area].append(refresh)

    def most_flashes(self):
        """For each area, the most flashes (half the transitions) within any one second: any
        run of 60 refreshes."""
        most = np.zeros(len(self.places))
        for kind in self.moments:
            for area, moments in enumerate(self.moments[kind]):
                first = 0
                for last, moment in enumerate(moments):
                    while moments[first] <= moment - REFRESH:
                        first += 1
                    most[area] = max(most[area], (last - first + 1) / 2)
        return most


def shown_frames(speed, seconds):
    """The frame each refresh of a 60 Hz screen shows, from the start, at this speed."""
    return [math.floor(k * speed / REFRESH) for k in range(int(seconds * REFRESH) + 1)]


def record(smear, speed, seconds, folder):
    """The native program's recording at this speed: its file, and frames per image."""
    frames = math.ceil(speed * seconds)
    every = 1 if frames <= EVERY_FRAME_UP_TO else max(1, round(speed / REFRESH))
    frames = math.ceil(frames / every) * every
    path = os.path.join(folder, f'{speed}.gif')
    subprocess.run([smear, '--headless', '--frames', str(frames), '--record', path,
                    '--record-every', str(every)], check=True, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL)
    return path, frames, every


def count_speed(smear, speed, seconds, folder):
    """The most flashes a second of each area, at this speed."""
    path, frames, every = record(smear, speed, seconds, folder)
    counter = FlashCounter()
    gif = Image.open(path)
    # Image i of the recording is the screen after frame (i + 1) * every; before the first
    # frame (image -1) the screen is the black one that the mode set leaves.
    wanted = {}
    for refresh, frame in enumerate(shown_frames(speed, seconds)):
        image = min(round(frame / every), frames // every) - 1
        wanted.setdefault(image, []).append(refresh)
    for refresh in wanted.pop(-1, []):
        counter.show(Screen(np.zeros((HEIGHT, WIDTH, 3), dtype=np.uint8)), refresh)
    images = 0
    try:
        while True:
            gif.seek(images)
            if images in wanted:
                screen = Screen(np.asarray(gif.convert('RGB')))
                for refresh in wanted[images]:
                    counter.show(screen, refresh)
            images += 1
    except EOFError:
        pass
    # One image every `every` frames and one more for the ending, unless nothing changed then.
    if images not in (frames // every, frames // every + 1):
        sys.exit(f'flash-count: the recording at {speed} frames a second has {images} images, '
                 f'not one every {every} frames of {frames}')
    os.remove(path)
    return counter.most_flashes()


def figures_row(speed, most):
    over = int(np.count_nonzero(most > MOST_FLASHES))
    return f'| {speed:,} | {most.max():g} | {over} of {len(most)} |'


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    here = os.path.dirname(os.path.abspath(__file__))
    parser.add_argument('--smear', default=os.path.join(here, '..', 'build', 'release', 'smear'))
    parser.add_argument('--seconds', type=float, default=120, help='of screens at each speed')
    parser.add_argument('--speeds', help='frames a second, comma-separated (default: the '
                        "page's steps, and a search for the highest speed without flashing)")
    parser.add_argument('--resolution', type=int, default=50,
                        help='frames a second to which the search narrows the highest speed')
    parser.add_argument('--readme', help='a file to write the table into')
    options = parser.parse_args()

    rows = []
    with tempfile.TemporaryDirectory(prefix='smear-flash-') as folder:
        def measured(speed):
            most = count_speed(options.smear, speed, options.seconds, folder)
            row = figures_row(speed, most)
            print(row, flush=True)
            rows.append((speed, row, most.max()))
            return most.max() <= MOST_FLASHES

        print('| frames a second | most flashes a second in an area | areas over 3 a second |')
        print('|---|---|---|')
        if options.speeds:
            for speed in (float(s) if '.' in s else int(s) for s in options.speeds.split(',')):
                measured(speed)
            highest = None
        else:
            # The steps up to the first that flashes, then halving the gap below it.
            calm, flashing = None, None
            for speed in PAGE_SPEEDS:
                if measured(speed):
                    calm = speed
                elif flashing is None:
                    flashing = speed
            below = [s for s in PAGE_SPEEDS if flashing is None or s < flashing]
            calm = below[-1] if below else None
            while calm is not None and flashing is not None and \
                    flashing - calm > options.resolution:
                middle = (calm + flashing) // 2 // options.resolution * options.resolution
                if middle in (calm, flashing):
                    break
                if measured(middle):
                    calm = middle
                else:
                    flashing = middle
            highest = calm
            print(f'\nThe highest speed at which no area flashes more than {MOST_FLASHES} times '
                  f'a second: {highest:,} frames a second' if highest else
                  '\nEvery speed measured flashes.')

    if options.readme:
        table = ['| frames a second | most flashes a second in an area | areas over 3 a second '
                 '(of 99) |', '|---|---|---|']
        table += [f'| {speed:,} | {most:g} | ' + row.split('|')[3].strip().split(' of ')[0] + ' |'
                  for speed, row, most in sorted(rows)]
        if highest:
            table.append('')
            table.append(f'The highest speed at which no area flashes more than {MOST_FLASHES} '
                         f'times a second: {highest:,} frames a second.')
        block = ('<!-- flash figures: written by scripts/flash-count.py --readme README.md -->\n' +
                 '\n'.join(table) + '\n<!-- end of flash figures -->')
        text = open(options.readme).read()
        pattern = re.compile(r'<!-- flash figures:.*?<!-- end of flash figures -->', re.S)
        if not pattern.search(text):
            sys.exit(f'flash-count: {options.readme} has no flash figures markers')
        open(options.readme, 'w').write(pattern.sub(lambda m: block, text))


if __name__ == '__main__':
    main()
